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
      performance.mark('pdf-report:built');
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
  // Marks let a profile or benchmark place the page's own steps of the export.
  performance.mark('pdf-report:start');
  const font = await loadReportFont();
  const now = new Date();
  if (typeof Worker !== 'undefined') {
    try {
      // The job's columns move to the worker; the cached font is copied, so it stays usable.
      const job = toPdfJob(run, now);
      performance.mark('pdf-report:job');
      const base64 = await inWorker(job, font.slice(0));
      performance.mark('pdf-report:done');
      return base64;
    } catch (e) {
      console.warn('PDF report worker failed, building in the page:', e);
    }
  }
  const job = toPdfJob(run, now);
  const { buildPdfReport } = await import('./pdf');
  const bytes = await buildPdfReport(fromPdfJob(job), { fontBase64: await bytesToBase64(new Uint8Array(font)), now: new Date(job.now) });
  return bytesToBase64(bytes);
}
