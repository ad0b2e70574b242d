// DejaVu Sans for the PDF report: an asset of its own, which the PDF worker fetches itself, so its
// bytes never pass through the page's thread.
import fontUrl from './fonts/DejaVuSans.ttf?url';

export const reportFontUrl = (): string => new URL(fontUrl, location.href).href;

export async function fetchReportFont(url: string): Promise<ArrayBuffer> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(`Report font could not be loaded (${res.status})`);
  return res.arrayBuffer();
}
