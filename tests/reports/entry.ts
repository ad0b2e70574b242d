// What the report suite and the report benchmark load into Node: the writers without the save step.
export * from '../../ui/src/features/runner/reports/format';
export { buildHtmlReport, htmlPieces } from '../../ui/src/features/runner/reports/html';
export { buildJUnitReport, junitPieces } from '../../ui/src/features/runner/reports/junit';
export { joinPiecesInSlices } from '../../ui/src/features/runner/reports/slices';
export { buildPdfReport, bytesToBase64 } from '../../ui/src/features/runner/reports/pdf';
export { bytesToBinary } from '../../ui/src/features/runner/reports/base64';
export * from '../../ui/src/features/runner/reports/reports.test-support';
export { toPdfJob, fromPdfJob, transferables } from '../../ui/src/features/runner/reports/pdfJob';
