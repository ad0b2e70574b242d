// Runs the PDF build in a fresh worker, so the page stays responsive. jsPDF lives only in the
// worker's bundle: the page's own bundles never carry it.
import type { RunRecord } from '../types';
import { toPdfJob, transferables } from './pdfJob';

interface Reply {
  ok: boolean;
  base64?: Uint8Array;
  error?: string;
  /** When each of the worker's steps ended, on the clock all threads share. */
  steps?: [string, number][];
}

/** The PDF document as standard base64, ready for the save dialog. */
export async function buildPdfReportBase64(run: RunRecord): Promise<string> {
  // Marks let a profile or benchmark place the page's own steps of the export.
  performance.mark('pdf-report:start');
  // The worker starts first: it loads jsPDF and fetches its font while the page reads the run.
  const worker = new Worker(new URL('./pdfReport.worker.ts', import.meta.url), { type: 'module', name: 'pdfReport' });
  const reply = new Promise<string>((resolve, reject) => {
    worker.onmessage = (e: MessageEvent<Reply>) => {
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
  });
  try {
    const job = await toPdfJob(run, new Date());
    performance.mark('pdf-report:job');
    worker.postMessage({ job }, transferables(job));
    performance.mark('pdf-report:posted');
  } catch (e) {
    worker.terminate();
    throw e;
  }
  const base64 = await reply;
  performance.mark('pdf-report:done');
  return base64;
}
