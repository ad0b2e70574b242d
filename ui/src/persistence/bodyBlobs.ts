// Large response bodies of tab rows are kept inside the row as Blobs. A Blob is made once per response, a
// piece at a time between page turns; every later write of the row (each edit of the request) then clones a
// handle instead of megabytes of text, and the database copies the bytes off the page's thread.
import type { Tab } from '../store/slices/tabsSlice';

/** Bodies (text, or the data of a base64 body) from this length on are stored as Blobs. */
export const BLOB_BODY_CHARS = 64 * 1024;
/** Characters encoded per step. */
const PIECE_CHARS = 1 << 20;

/** The stored form of a text in a row. */
export interface BlobText {
  storedBlob: Blob;
}

export const isBlobText = (v: unknown): v is BlobText =>
  !!v && typeof v === 'object' && typeof Blob !== 'undefined' && (v as BlobText).storedBlob instanceof Blob;

const nextTurn = (): Promise<void> => new Promise((r) => setTimeout(r, 0));

/**
 * The text as a Blob made of pieces, with a page turn between pieces; null when the text holds a lone
 * surrogate (UTF-8 cannot carry it, so such a text stays inline).
 */
export async function textToBlob(text: string, turn: () => Promise<void> = nextTurn): Promise<Blob | null> {
  const parts: Blob[] = [];
  for (let i = 0; i < text.length; ) {
    let end = Math.min(text.length, i + PIECE_CHARS);
    // Never cut between the two halves of a surrogate pair.
    const last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xd800 && last <= 0xdbff) end--;
    const piece = text.slice(i, end);
    const wellFormed = (piece as { isWellFormed?: () => boolean }).isWellFormed;
    if (wellFormed && !wellFormed.call(piece)) return null;
    parts.push(new Blob([piece]));
    i = end;
    if (i < text.length) await turn();
  }
  return new Blob(parts, { type: 'text/plain;charset=utf-8' });
}

type Response = NonNullable<Tab['response']>;

/** Where a response keeps its large text: the body itself, or the data of a base64 body. */
function largeTextOf(body: unknown): string | null {
  if (typeof body === 'string') return body.length >= BLOB_BODY_CHARS ? body : null;
  if (body && typeof body === 'object' && (body as { type?: unknown }).type === 'base64') {
    const data = (body as { data?: unknown }).data;
    return typeof data === 'string' && data.length >= BLOB_BODY_CHARS ? data : null;
  }
  return null;
}

function withText(body: unknown, text: unknown): unknown {
  if (typeof body === 'string' || isBlobText(body)) return text;
  return { ...(body as object), data: text };
}

interface Known {
  /** The body object of the store this entry was made for. */
  body: unknown;
  /** Its stored form. */
  stored: unknown;
}

/**
 * The stored forms of the tabs' large bodies, by tab id: made when a tab's body changes, reused for every
 * later write of its row.
 */
export class BodyBlobs {
  private readonly known = new Map<string, Known>();

  /** Makes the stored forms still missing for these tabs; entries of other tabs are dropped. */
  async prepare(tabs: readonly Tab[], keep: ReadonlySet<string>, turn: () => Promise<void> = nextTurn): Promise<void> {
    for (const id of [...this.known.keys()]) if (!keep.has(id)) this.known.delete(id);
    for (const tab of tabs) {
      const body = tab.response?.body;
      const entry = this.known.get(tab.id);
      if (entry && entry.body === body) continue;
      const text = largeTextOf(body);
      if (text === null) {
        this.known.delete(tab.id);
        continue;
      }
      const blob = await textToBlob(text, turn);
      if (blob) this.known.set(tab.id, { body, stored: withText(body, { storedBlob: blob } satisfies BlobText) });
      else this.known.delete(tab.id);
    }
  }

  /** The row form of a tab: its large body replaced by the stored form made for it. */
  rowOf<T extends Tab>(tab: T): T {
    const entry = this.known.get(tab.id);
    const response = tab.response as Response | null;
    if (!entry || !response || entry.body !== response.body) return tab;
    return { ...tab, response: { ...response, body: entry.stored } };
  }

  /** A body read back from a row counts as stored already. */
  remember(tabId: string, body: unknown, stored: unknown): void {
    this.known.set(tabId, { body, stored });
  }

  forget(tabId: string): void {
    this.known.delete(tabId);
  }
}

/** The stored blob of a row's body, if any (the body itself or a base64 body's data). */
function blobOf(body: unknown): Blob | null {
  if (isBlobText(body)) return body.storedBlob;
  if (body && typeof body === 'object' && isBlobText((body as { data?: unknown }).data)) return ((body as { data: BlobText }).data).storedBlob;
  return null;
}

/**
 * Rows just read: bodies stored as Blobs are read back into text in place. Calls `found` with each tab's
 * text body and its stored form, so the next write reuses the Blob. A Blob that cannot be read leaves the
 * tab without its response rather than failing the whole load.
 */
export async function readBodyBlobs(
  rows: readonly Tab[],
  found?: (tabId: string, body: unknown, stored: unknown) => void,
): Promise<void> {
  await Promise.all(
    rows.map(async (row) => {
      const response = row.response as Response | null;
      const stored = response?.body;
      const blob = blobOf(stored);
      if (!response || !blob) return;
      try {
        const text = await blob.text();
        const body = withText(stored, text);
        (response as { body?: unknown }).body = body;
        found?.(row.id, body, stored);
      } catch (err) {
        console.error('A stored response body could not be read:', err instanceof Error ? err.message : String(err));
        (row as { response: unknown }).response = null;
      }
    }),
  );
}
