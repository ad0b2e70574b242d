// Builds the PDF off the page's thread: jsPDF's final assembly is one long step for a large run.
import type { RunRecord } from '../types';
import { buildPdfReport, bytesToBase64 } from './pdf';

interface Job {
  run: RunRecord;
  font: ArrayBuffer;
  locale?: string;
  now: number;
}

self.onmessage = async (e: MessageEvent<Job>) => {
  try {
    const { run, font, locale, now } = e.data;
    const bytes = await buildPdfReport(run, { fontBase64: await bytesToBase64(new Uint8Array(font)), locale, now: new Date(now), sliceMs: 1e9 });
    self.postMessage({ ok: true, base64: await bytesToBase64(bytes, 1e9) });
  } catch (err) {
    self.postMessage({ ok: false, error: err instanceof Error ? err.message : String(err) });
  }
};
