// Loading a stored body from the artifact store in 2 MiB slices. Slices are read as base64 and their
// bytes fed to one streaming UTF-8 decoder, so a character split by a slice border comes out whole.
import { base64ToBytes } from './bytes';
import { sizeText } from '../../workers/responseFormat';

export const SLICE_BYTES = 2 * 1024 * 1024;
/** Whole loading stops here: more would exhaust the web process. */
export const LOAD_CAP_BYTES = 128 * 1024 * 1024;

export interface SliceResult {
  body?: string;
  data?: string;
  done?: boolean;
  length?: number;
}

export type ReadSlice = (args: { artifactId: string; start: number; end: number; encoding: 'base64' }) => Promise<SliceResult>;

export interface LoadOptions {
  artifactId: string;
  fullSize: number;
  readSlice: ReadSlice;
  onProgress?(percent: number): void;
  /** Checked after every slice; true stops the load silently (the response changed). */
  cancelled?(): boolean;
  cap?: number;
  sliceBytes?: number;
  yieldToPage?(): Promise<void>;
}

export type LoadResult = { status: 'done'; text: string; capped: boolean } | { status: 'cancelled' };

const defaultYield = () => new Promise<void>((r) => setTimeout(r, 0));

export async function loadStoredBody(o: LoadOptions): Promise<LoadResult> {
  const cap = o.cap ?? LOAD_CAP_BYTES;
  const slice = o.sliceBytes ?? SLICE_BYTES;
  const decoder = new TextDecoder('utf-8');
  const parts: string[] = [];
  let offset = 0;
  let capped = false;
  for (;;) {
    const end = Math.min(offset + slice, cap);
    const r = await o.readSlice({ artifactId: o.artifactId, start: offset, end, encoding: 'base64' });
    if (o.cancelled?.()) return { status: 'cancelled' };
    const bytes = base64ToBytes(r.data ?? r.body ?? '');
    parts.push(decoder.decode(bytes, { stream: true }));
    const length = typeof r.length === 'number' ? r.length : bytes.length;
    offset += length;
    o.onProgress?.(o.fullSize > 0 ? Math.round((Math.min(offset, o.fullSize) / o.fullSize) * 100) : 100);
    if (r.done || length === 0) break;
    if (offset >= cap) {
      capped = true;
      break;
    }
    await (o.yieldToPage ?? defaultYield)();
    if (o.cancelled?.()) return { status: 'cancelled' };
  }
  parts.push(decoder.decode());
  let text = parts.join('');
  if (capped) text += `\n\n// ... [Showing the first ${sizeText(cap)} of ${sizeText(o.fullSize)}.]`;
  return { status: 'done', text, capped };
}

/** The preview text shown before the whole body is loaded. */
export function previewText(preview: string, fullSize: number): string {
  return `${preview}\n\n// ... [Preview only — ${sizeText(fullSize)} total. Click "Load full response" to view everything.]`;
}

export function previewBanner(fullSize: number, preview: string): string {
  return `Response is ${sizeText(fullSize)} — showing first ${sizeText(new TextEncoder().encode(preview).length)} preview only.`;
}
