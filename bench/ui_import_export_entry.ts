// Entry of the import/export benchmark bundle (built for node by ui_import_export_bench.mjs).
export * from '../tests/formats/lib/entry';
export { parseCurlCommand } from '../ui/src/features/import-export/curl';
