// Runs the PDF build in a fresh worker (the page stays responsive), or in the page where no worker
// can start.
import type { RunRecord } from '../types';
import { bytesToBase64 } from './base64';
import { loadReportFont } from './font';
import { fromPdfJob, toPdfJob, transferables, type PdfJob } from './pdfJob';

function inWorker(job: PdfJob, font: ArrayBuffer): Promise<string> {
  const worker = new Worker(new URL('./pdfReport.worker.ts', import.meta.url), { type: 'module', name: 'pdfReport' });
  return new Promise<string>((resolve, reject) => {
    worker.onmessage = (e: MessageEvent<{ ok: boolean; base64?: Uint8Array; error?: string }>) => {
      worker.terminate();
      if (e.data.ok && e.data.base64) resolve(new TextDecoder().decode(e.data.base64));
      else reject(new Error(e.data.error || 'PDF report failed'));
    };
    worker.onerror = (e) => {
      worker.terminate();
      reject(new Error(e.message || 'PDF report worker failed'));
    };
    worker.postMessage({ job, font }, [font, ...transferables(job)]);
  });
}

/** The PDF document as standard base64, ready for the save dialog. */
export async function buildPdfReportBase64(run: RunRecord): Promise<string> {
  const font = await loadReportFont();
  const now = new Date();
  if (typeof Worker !== 'undefined') {
    try {
      // The job's columns move to the worker; the cached font is copied, so it stays usable.
      return await inWorker(toPdfJob(run, now), font.slice(0));
    } catch (e) {
      console.warn('PDF report worker failed, building in the page:', e);
    }
  }
  const job = toPdfJob(run, now);
  const { buildPdfReport } = await import('./pdf');
  const bytes = await buildPdfReport(fromPdfJob(job), { fontBase64: await bytesToBase64(new Uint8Array(font)), now: new Date(job.now) });
  return bytesToBase64(bytes);
}
