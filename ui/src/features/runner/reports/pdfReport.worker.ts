// Builds the PDF off the page's thread: jsPDF's final assembly is one long step for a large run.
import { buildPdfReport, bytesToBase64 } from './pdf';
import { fromPdfJob, type PdfJob } from './pdfJob';

self.onmessage = async (e: MessageEvent<{ job: PdfJob; font: ArrayBuffer }>) => {
  try {
    const { job, font } = e.data;
    const bytes = await buildPdfReport(fromPdfJob(job), {
      fontBase64: await bytesToBase64(new Uint8Array(font), 1e9),
      locale: job.locale,
      now: new Date(job.now),
      sliceMs: 1e9,
    });
    self.postMessage({ ok: true, base64: await bytesToBase64(bytes, 1e9) });
  } catch (err) {
    self.postMessage({ ok: false, error: err instanceof Error ? err.message : String(err) });
  }
};
