# Run by cpack after it has written the Debian package (CPACK_POST_BUILD_SCRIPTS).
#
# CPack gives a package a postinst and a postrm that call ldconfig whenever it
# holds a shared library under /usr/lib, even one in a private directory such
# as /usr/lib/zebwrap, which the dynamic linker's cache never lists (the
# programs find libtabula.so by their RUNPATH). lintian rightly warns
# (maintscript-calls-ldconfig); the package is unpacked and built again
# without those two scripts. Any other script is kept, and a script that
# does more than call ldconfig stops the build.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot unpack ${deb}")
  endif()
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(STRINGS "${path}" lines)
    set(code "")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      if(line STREQUAL "" OR line MATCHES "^#" OR line STREQUAL "set -e" OR line MATCHES "^if \\[ \"\\$1\" = \"[a-z]+\" \\]; then$" OR line STREQUAL "fi")
        continue()
      endif()
      list(APPEND code "${line}")
    endforeach()
    if(NOT code STREQUAL "ldconfig")
      message(FATAL_ERROR "${script} of ${deb} does more than call ldconfig: ${code}")
    endif()
    file(REMOVE "${path}")
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build "${tree}" "${deb}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE "${tree}")
  if(failed)
    message(FATAL_ERROR "cannot build ${deb} again")
  endif()
endforeach()
