export { isCurlCommand, parseCurlCommand, type ParsedCurl } from './curl';
export {
  exportCollection,
  exportEnvironment,
  exportFolder,
  exportOpenApi,
  exportRequest,
  showExportResult,
  type ExportResult,
} from './exportFiles';
export type { SpecFormat, SpecVersion } from './openapi';
export { GenerateSpecDialog } from './GenerateSpecDialog';
export { detectFormat, FORMATS, type ImportFormat } from './detect';
export { importOpenApi, DEFAULT_OPENAPI_OPTIONS, type OpenApiOptions } from './importOpenApi';
export { importPostman } from './importPostman';
export { parseOwnExport } from './importOwn';
export { planImport, suggestCurlName, ImportRefusal } from './runImport';
