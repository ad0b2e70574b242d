// "Load full response": the stored body read in 2 MiB slices that the formatter worker decodes (one
// streaming UTF-8 decoder) and formats as they come, while the page makes the editor's document from the
// formatted pieces. The page itself decodes nothing, so reading a slice and painting frames stay its only
// work. A JSON text is re-indented; a text shown as it is (plain text, or JSON cut at the cap, which no
// longer parses) goes to the document as decoded; markup, and a text that turns out not to be JSON, are
// formatted whole afterwards like any body.
import type { Text } from '@codemirror/state';
import type { HeaderMap, StreamAnswer } from '../../workers/responseFormat';
import type { FormatStream } from '../../workers/responseFormatter';
import { capLine, LOAD_CAP_BYTES, loadStoredBody, type LoadOptions } from './largeBody';
import { DocAssembler } from './sliceDoc';

/**
 * Slices handed to the worker and not yet in the document, at most: the worker formats slower than the
 * page reads, and every slice queued ahead of it is held twice (the page's base64 and the worker's copy).
 */
export const SLICES_IN_FLIGHT = 8;

export type WholeResult =
  | {
      status: 'done';
      /** The loaded text; empty when the document stands for it. */
      text: string;
      capped: boolean;
      /** The formatted document, when made while loading. */
      doc: Text | null;
    }
  | { status: 'cancelled' };

export async function loadWholeBody(
  o: Omit<LoadOptions, 'onText' | 'handOff'> & {
    headers: HeaderMap;
    /** `lines`: the document's share comes as coded lines. */
    formatStream: (headers: HeaderMap, capped: boolean, lines: boolean) => FormatStream;
    assembler?: DocAssembler;
    /** Slices given to the worker ahead of the document at most (SLICES_IN_FLIGHT). */
    inFlight?: number;
  },
): Promise<WholeResult> {
  const cap = o.cap ?? LOAD_CAP_BYTES;
  const capped = o.fullSize > cap;
  const assembler = o.assembler ?? new DocAssembler();
  const stream = o.formatStream(o.headers, capped, true);
  // The decoded text, while no document is made (joined by concatenation: the engine keeps the pieces
  // until the text is read). Slices that went into the document come back without their text.
  let text = '';
  let noDoc = false;
  let inDoc = 0;
  let error: unknown = null;
  const limit = o.inFlight ?? SLICES_IN_FLIGHT;
  let inFlight = 0;
  let room: (() => void) | null = null;
  const release = () => {
    inFlight--;
    const r = room;
    room = null;
    r?.();
  };
  // Answers are taken in the order the slices were given; the next slice is read meanwhile.
  let pending: Promise<void> = Promise.resolve();
  const take = (answer: Promise<StreamAnswer>) => {
    answer.catch(() => undefined);
    inFlight++;
    pending = pending.then(async () => {
      try {
        if (error) return;
        const a = await answer;
        text += a.text;
        if (o.cancelled?.()) assembler.stopped = true;
        if (a.formatted === null) noDoc = true;
        else inDoc++;
        if (!noDoc && !assembler.stopped) await (a.lines ? assembler.addCoded(a.lines) : assembler.add(a.formatted!));
      } catch (err) {
        error = err;
      } finally {
        release();
      }
    });
  };
  // Between slices: the page's turn, then room in the worker's queue (a failed answer makes room too).
  const pageTurn = o.yieldToPage ?? (() => new Promise<void>((r) => setTimeout(r, 0)));
  const yieldToPage = async () => {
    await pageTurn();
    while (inFlight >= limit && !error) await new Promise<void>((r) => (room = r));
  };
  const stop = () => {
    assembler.stopped = true;
    stream.end().catch(() => undefined);
  };
  let r;
  try {
    r = await loadStoredBody({ ...o, cap, yieldToPage, handOff: (base64) => take(stream.push(base64)) });
  } catch (err) {
    stop();
    throw err;
  }
  if (r.status === 'cancelled') {
    stop();
    return r;
  }
  take(stream.end());
  await pending;
  if (error || (noDoc && inDoc > 0)) {
    // The worker failed, or the text turned out not to be JSON after slices that came back as the
    // document only: the page reads and decodes the body itself, and it is formatted afterwards.
    assembler.stopped = true;
    const again = await loadStoredBody({ ...o, cap });
    return again.status === 'done' ? { ...again, doc: null } : again;
  }
  if (o.cancelled?.()) {
    assembler.stopped = true;
    return { status: 'cancelled' };
  }
  if (capped) {
    const line = capLine(cap, o.fullSize);
    if (noDoc) text += line;
    else await assembler.add(line);
  }
  const doc = noDoc ? null : await assembler.finish();
  return { status: 'done', text, capped, doc };
}
