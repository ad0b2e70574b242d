// Runs the PDF build in a fresh worker, so the page stays responsive. jsPDF lives only in the
// worker's bundle: the page's own bundles never carry it.
import type { RunRecord } from '../types';
import { reportFontUrl } from './font';
import { toPdfJob, transferables, type PdfJob } from './pdfJob';

function inWorker(job: PdfJob): Promise<string> {
  const worker = new Worker(new URL('./pdfReport.worker.ts', import.meta.url), { type: 'module', name: 'pdfReport' });
  return new Promise<string>((resolve, reject) => {
    worker.onmessage = (e: MessageEvent<{ ok: boolean; base64?: Uint8Array; error?: string; steps?: [string, number][] }>) => {
      worker.terminate();
      for (const [name, at] of e.data.steps ?? []) performance.mark(`pdf-report:${name}`, { startTime: Math.max(0, at - performance.timeOrigin) });
      performance.mark('pdf-report:built');
      if (e.data.ok && e.data.base64) resolve(new TextDecoder().decode(e.data.base64));
      else reject(new Error(e.data.error || 'PDF report failed'));
    };
    worker.onerror = (e) => {
      worker.terminate();
      reject(new Error(e.message || 'PDF report worker failed'));
    };
    worker.postMessage({ job, fontUrl: reportFontUrl() }, transferables(job));
    performance.mark('pdf-report:posted');
  });
}

/** The PDF document as standard base64, ready for the save dialog. */
export async function buildPdfReportBase64(run: RunRecord): Promise<string> {
  // Marks let a profile or benchmark place the page's own steps of the export.
  performance.mark('pdf-report:start');
  const job = toPdfJob(run, new Date());
  performance.mark('pdf-report:job');
  const base64 = await inWorker(job);
  performance.mark('pdf-report:done');
  return base64;
}
