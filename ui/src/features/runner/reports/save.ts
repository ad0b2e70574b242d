// Builds a report and saves it through the one save path; the notice tells what really happened.
import { saveThroughDialog } from '../../../bridge/saveFile';
import { notify } from '../../../components/toast';
import type { RunRecord } from '../types';
import { EXPORT_FAILED_TEXT, EXPORTED_TEXT, REPORT_FILTERS, reportFileName, type ReportFormat } from './format';
import { htmlPieces } from './html';
import { junitPieces } from './junit';
import { buildPdfReportBase64 } from './pdfClient';
import { joinPiecesInSlices } from './slices';

export type ReportSaveOutcome = 'saved' | 'canceled' | 'failed';

const MIME: Record<ReportFormat, string> = { pdf: 'application/pdf', html: 'text/html', junit: 'application/xml' };

// jsPDF and the font are loaded by the PDF worker only; the page's side of it is small.
export { buildPdfReportBase64 };

async function content(run: RunRecord, format: ReportFormat): Promise<{ content: string; isBase64: boolean }> {
  if (format === 'pdf') return { content: await buildPdfReportBase64(run), isBase64: true };
  // Made in slices between the page's frames.
  return { content: await joinPiecesInSlices(format === 'html' ? htmlPieces(run) : junitPieces(run), '\n'), isBase64: false };
}

export async function exportRunReport(run: RunRecord, format: ReportFormat): Promise<ReportSaveOutcome> {
  try {
    const built = await content(run, format);
    const r = await saveThroughDialog({
      ...built,
      defaultPath: reportFileName(format, run),
      filters: REPORT_FILTERS[format],
      mimeType: MIME[format],
    });
    if (r.success) {
      notify.success(EXPORTED_TEXT[format]);
      return 'saved';
    }
    if (r.canceled) return 'canceled';
    console.error('Failed to export run:', r.error);
    notify.error(EXPORT_FAILED_TEXT);
    return 'failed';
  } catch (e) {
    console.error('Failed to export run:', e);
    notify.error(EXPORT_FAILED_TEXT);
    return 'failed';
  }
}
