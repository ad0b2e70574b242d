// Builds the PDF off the page's thread: jsPDF's final assembly is one long step for a large run.
import { fetchReportFont, reportFontUrl } from './font';
import { bytesToBinary } from './base64';
import { buildPdfReport, bytesToBase64 } from './pdf';
import { fromPdfJob, type PdfJob } from './pdfJob';

// When each step ended, on the clock every thread shares, so the page can place them in its timeline.
const steps: [string, number][] = [];
const step = (name: string) => steps.push([name, performance.timeOrigin + performance.now()]);

step('worker-started');

// The font is fetched as soon as the worker runs, while the page still prepares the job.
const fontFile = fetchReportFont(reportFontUrl());
fontFile.catch(() => undefined); // reported when the job awaits it

self.onmessage = async (e: MessageEvent<{ job: PdfJob }>) => {
  try {
    step('job-received');
    const { job } = e.data;
    const font = new Uint8Array(await fontFile);
    step('font-fetched');
    const bytes = await buildPdfReport(fromPdfJob(job), {
      font: bytesToBinary(font),
      locale: job.locale,
      now: new Date(job.now),
      sliceMs: 1e9,
    });
    // The base64 text goes back as bytes that move without a copy: a large string would be
    // copied on the page's thread, and encoding it there costs more than decoding these.
    step('pdf-built');
    const base64 = new TextEncoder().encode(await bytesToBase64(bytes, 1e9));
    step('base64-made');
    (self as unknown as Worker).postMessage({ ok: true, base64, steps }, [base64.buffer as ArrayBuffer]);
  } catch (err) {
    self.postMessage({ ok: false, error: err instanceof Error ? err.message : String(err) });
  }
};
