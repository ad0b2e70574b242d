// Run reports: one builder per format, and the export step the runner's "Export" menu calls.
export { buildHtmlReport } from './html';
export { buildJUnitReport } from './junit';
export { buildPdfReportBase64, exportRunReport, type ReportSaveOutcome } from './save';
export { REPORT_MENU, reportFileName, type ReportFormat } from './format';
