# Libraries each fuzz target needs, by target name.
set(ZEB_FUZZ_LIBS_dbf_reader zeb_xbase zeb_runtime)
set(ZEB_FUZZ_LIBS_cdx_pages zeb_xbase zeb_runtime)
set(ZEB_FUZZ_LIBS_expression zeb_xbase zeb_runtime)
set(ZEB_FUZZ_LIBS_dictionary tabula)
set(ZEB_FUZZ_LIBS_table_open tabula)
set(ZEB_FUZZ_LIBS_cdx_churn zeb_xbase zeb_runtime)
