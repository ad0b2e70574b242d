// Runs the PDF build in a fresh worker (the page stays responsive), or in the page where no worker
// can start. Only what the report prints is sent over, never the response bodies.
import type { RunRecord, RunResult } from '../types';
import { loadReportFont } from './font';

function printable(run: RunRecord): RunRecord {
  const results = (run.results ?? []).map(
    (r) =>
      ({
        requestId: r.requestId,
        request: { name: r.request?.name, method: r.request?.method },
        response: r.response ? { status: r.response.status, time: r.response.time, size: r.response.size } : null,
        retryCount: r.retryCount,
      }) as unknown as RunResult,
  );
  return {
    id: run.id,
    timestamp: run.timestamp,
    collectionName: run.collectionName,
    environmentName: run.environmentName,
    status: run.status,
    options: run.options,
    iterationCount: run.iterationCount,
    dataFileInfo: run.dataFileInfo,
    results,
  };
}

function inWorker(run: RunRecord, font: ArrayBuffer, now: Date): Promise<string> {
  const worker = new Worker(new URL('./pdfReport.worker.ts', import.meta.url), { type: 'module', name: 'pdfReport' });
  return new Promise<string>((resolve, reject) => {
    worker.onmessage = (e: MessageEvent<{ ok: boolean; base64?: string; error?: string }>) => {
      worker.terminate();
      if (e.data.ok) resolve(e.data.base64 ?? '');
      else reject(new Error(e.data.error || 'PDF report failed'));
    };
    worker.onerror = (e) => {
      worker.terminate();
      reject(new Error(e.message || 'PDF report worker failed'));
    };
    worker.postMessage({ run, font, now: now.getTime() });
  });
}

/** The PDF document as standard base64, ready for the save dialog. */
export async function buildPdfReportBase64(run: RunRecord): Promise<string> {
  const font = await loadReportFont();
  const now = new Date();
  const job = printable(run);
  if (typeof Worker !== 'undefined') {
    try {
      return await inWorker(job, font.slice(0), now);
    } catch (e) {
      console.warn('PDF report worker failed, building in the page:', e);
    }
  }
  const { buildPdfReport, bytesToBase64 } = await import('./pdf');
  const bytes = await buildPdfReport(job, { fontBase64: await bytesToBase64(new Uint8Array(font)), now });
  return bytesToBase64(bytes);
}
