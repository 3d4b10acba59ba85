# Libraries each benchmark needs, by benchmark name (file stem).
set(ZEB_BENCH_LIBS_dbf_bench zeb_xbase zeb_runtime)
set(ZEB_BENCH_LIBS_cdx_bench zeb_xbase zeb_runtime)
set(ZEB_BENCH_LIBS_engine_bench tabula)
set(ZEB_BENCH_LIBS_report_page_bench zeb_rollup)
set(ZEB_BENCH_LIBS_expression_bench zeb_xbase zeb_runtime)
set(ZEB_BENCH_LIBS_sharing_bench tabula)
