export { isCurlCommand, parseCurlCommand, type ParsedCurl } from './curl';
export {
  exportCollection,
  exportEnvironment,
  exportFolder,
  exportOpenApi,
  exportRequest,
  exportVariables,
  showExportResult,
  type ExportResult,
} from './exportFiles';
export { parseVariablesFile } from './ownExport';
export type { SpecFormat, SpecVersion } from './openapi';
export { GenerateSpecDialog } from './GenerateSpecDialog';
