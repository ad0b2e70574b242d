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
  /** Each piece of the loaded text as it is decoded, in order (the cap line last when capped). */
  onText?(piece: string): void;
  /**
   * Each slice's base64 as read, for decoding elsewhere (the formatter worker): the page then decodes
   * nothing and the result's text is empty.
   */
  handOff?(base64: string): void;
}

export type LoadResult = { status: 'done'; text: string; capped: boolean } | { status: 'cancelled' };

/** Bytes that a base64 text holds. */
const base64Length = (data: string) => {
  const pad = data.endsWith('==') ? 2 : data.endsWith('=') ? 1 : 0;
  return (data.length / 4) * 3 - pad;
};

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
    const data = r.data ?? r.body ?? '';
    let length: number;
    if (o.handOff) {
      o.handOff(data);
      length = typeof r.length === 'number' ? r.length : base64Length(data);
    } else {
      const bytes = base64ToBytes(data);
      const piece = decoder.decode(bytes, { stream: true });
      parts.push(piece);
      if (piece) o.onText?.(piece);
      length = typeof r.length === 'number' ? r.length : bytes.length;
    }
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
  if (o.handOff) return { status: 'done', text: '', capped };
  const rest = decoder.decode();
  parts.push(rest);
  if (rest) o.onText?.(rest);
  if (capped) {
    const line = capLine(cap, o.fullSize);
    parts.push(line);
    o.onText?.(line);
  }
  return { status: 'done', text: parts.join(''), capped };
}

/** What ends a text loaded up to the cap. */
export const capLine = (cap: number, fullSize: number) => `\n\n// ... [Showing the first ${sizeText(cap)} of ${sizeText(fullSize)}.]`;

/** The preview text shown before the whole body is loaded. */
export function previewText(preview: string, fullSize: number): string {
  return `${preview}\n\n// ... [Preview only — ${sizeText(fullSize)} total. Click "Load full response" to view everything.]`;
}

export function previewBanner(fullSize: number, preview: string): string {
  return `Response is ${sizeText(fullSize)} — showing first ${sizeText(new TextEncoder().encode(preview).length)} preview only.`;
}
