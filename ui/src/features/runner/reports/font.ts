// DejaVu Sans for the PDF report: an asset of its own, fetched the first time a PDF is made.
import fontUrl from './fonts/DejaVuSans.ttf?url';

let cached: Promise<ArrayBuffer> | null = null;

export function loadReportFont(): Promise<ArrayBuffer> {
  cached ??= (async () => {
    const res = await fetch(fontUrl);
    if (!res.ok) throw new Error(`Report font could not be loaded (${res.status})`);
    return res.arrayBuffer();
  })().catch((e) => {
    cached = null;
    throw e;
  });
  return cached;
}
