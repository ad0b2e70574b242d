import { describe, expect, it } from 'vitest';
import { Text } from '@codemirror/state';
import { formatJson } from '../../model/jsonTokens';
import { ResponseFormatterClient, type WorkerLike } from '../../workers/responseFormatter';
import { answerFormatterRequest, type FormatterRequest } from '../../workers/responseFormat';
import { loadWholeBody } from './loadWhole';
import { DocAssembler } from './sliceDoc';

const MiB = 1024 * 1024;

function store(bytes: Uint8Array, fail?: (start: number) => boolean) {
  return async ({ start, end }: { start: number; end: number }) => {
    if (fail?.(start)) throw new Error('slice gone');
    const s = Math.min(start, bytes.length);
    const e = Math.min(end, bytes.length);
    const data = Buffer.from(bytes.subarray(s, e)).toString('base64');
    await new Promise((r) => setTimeout(r, 0));
    return { data, body: data, done: e >= bytes.length, length: e - s };
  };
}

// A worker that answers later and in its own time, as the real one does.
function asyncWorker(): WorkerLike {
  const w: WorkerLike = {
    onmessage: null,
    onerror: null,
    postMessage(m: unknown) {
      const answer = answerFormatterRequest(m as FormatterRequest);
      setTimeout(() => w.onmessage?.({ data: answer } as MessageEvent), 1);
    },
    terminate() {},
  };
  return w;
}

/** JSON over three 2 MiB slices, with a euro sign whose first byte ends the first slice. */
function jsonAcrossBorders(): string {
  const head = '{"items":["';
  const pad = 2 * MiB - 1 - head.length;
  let text = head + 'p'.repeat(pad) + '€"';
  const row = ',{"id":1,"note":"café €","n":-1.5e3,"ok":true,"list":[[],{}]}';
  while (text.length < 5 * MiB) text += row;
  return text + ']}';
}

const run = (text: string, headers: Record<string, string>, extra: Partial<Parameters<typeof loadWholeBody>[0]> = {}) => {
  const bytes = new TextEncoder().encode(text);
  const client = new ResponseFormatterClient(asyncWorker);
  return loadWholeBody({
    artifactId: 'a',
    fullSize: bytes.length,
    headers,
    readSlice: store(bytes),
    formatStream: (h, capped, lines) => client.formatStream(h, capped, lines),
    yieldToPage: async () => {},
    assembler: new DocAssembler({ budgetMs: 0, yieldToPage: async () => {} }),
    ...extra,
  });
};
const lines = (text: string) => Text.of(text.split(/\r\n?|\n/)).toString();

describe('loading a stored body whole', () => {
  it('JSON is formatted while its 2 MiB slices load; a character on a border comes out whole', async () => {
    const text = jsonAcrossBorders();
    expect(new TextEncoder().encode(text.slice(0, text.indexOf('€')))).toHaveLength(2 * MiB - 1);
    const r = await run(text, { 'Content-Type': 'application/json' });
    if (r.status !== 'done') throw new Error('not done');
    // The document stands for the text: the page keeps no second copy.
    expect(r.text).toBe('');
    expect(r.doc!.toString()).toBe(formatJson(text, 2));
  });

  it.each([
    ['plain text, "\\r\\n" lines', 'line one\r\nline two €\r\n'.repeat(200_000), { 'content-type': 'text/plain' }],
    ['JSON cut at the cap (no longer JSON): as it is, with the cap line', '[' + '{"a":"é"},\n'.repeat(400_000) + '1]', { 'content-type': 'application/json' }, 2 * MiB],
  ])('%s: the document is the text', async (_name, text, headers, cap?: number) => {
    const r = await run(text, headers, cap ? { cap } : {});
    if (r.status !== 'done') throw new Error('not done');
    expect(r.capped).toBe(!!cap);
    expect(r.text).toBe('');
    const bytes = new TextEncoder().encode(text);
    const loaded = cap
      ? new TextDecoder().decode(bytes.subarray(0, cap)) + `\n\n// ... [Showing the first 2.00 MB of ${(bytes.length / MiB).toFixed(2)} MB.]`
      : text;
    expect(r.doc!.toString()).toBe(lines(loaded));
  });

  it.each([
    ['text that looks like JSON but is not', '[' + '1,'.repeat(2 * MiB) + ']', { 'content-type': 'application/json' }],
    ['markup (formatted whole afterwards)', '<a>' + '<b>é</b>'.repeat(400_000) + '</a>', { 'content-type': 'application/xml' }],
  ])('%s: no document made while loading, the text exact', async (_name, text, headers) => {
    const r = await run(text, headers);
    expect(r.status === 'done' && r.doc).toBeNull();
    expect(r.status === 'done' && r.text).toBe(text);
  });

  it('a slow worker holds the reads back: never more than the limit of slices ahead of the document', async () => {
    const text = jsonAcrossBorders();
    const bytes = new TextEncoder().encode(text);
    let given = 0;
    let answered = 0;
    let most = 0;
    // One message at a time, each taking its while, as a busy worker does.
    let queue = Promise.resolve();
    const slow = (): WorkerLike => {
      const w: WorkerLike = {
        onmessage: null,
        onerror: null,
        postMessage(m: unknown) {
          given++;
          most = Math.max(most, given - answered);
          queue = queue.then(async () => {
            await new Promise((r) => setTimeout(r, 30));
            const answer = answerFormatterRequest(m as FormatterRequest);
            answered++;
            w.onmessage?.({ data: answer } as MessageEvent);
          });
        },
        terminate() {},
      };
      return w;
    };
    const client = new ResponseFormatterClient(slow);
    const r = await run(text, { 'content-type': 'application/json' }, {
      readSlice: store(bytes),
      formatStream: (h, capped, lines) => client.formatStream(h, capped, lines),
      sliceBytes: 256 * 1024,
      inFlight: 2,
    });
    if (r.status !== 'done') throw new Error('not done');
    expect(r.doc!.toString()).toBe(formatJson(text, 2));
    // The slices given while two wait, and the stream's end.
    expect(most).toBeLessThanOrEqual(3);
    expect(given).toBeGreaterThan(10);
  });

  it('a new response stops the load; a failed slice rejects (the preview stays)', async () => {
    const text = jsonAcrossBorders();
    let reads = 0;
    const stopped = await run(text, { 'content-type': 'application/json' }, { cancelled: () => ++reads > 1 });
    expect(stopped).toEqual({ status: 'cancelled' });
    const bytes = new TextEncoder().encode(text);
    await expect(run(text, { 'content-type': 'application/json' }, { readSlice: store(bytes, (start) => start > 0) })).rejects.toThrow('slice gone');
  });
});

describe('when the formatter worker fails while loading', () => {
  it('the page reads and decodes the body itself: the text exact, no document made', async () => {
    const text = jsonAcrossBorders();
    const bytes = new TextEncoder().encode(text);
    let n = 0;
    const failing = (): WorkerLike => {
      const w: WorkerLike = {
        onmessage: null,
        onerror: null,
        postMessage(m: unknown) {
          if (++n === 2) setTimeout(() => w.onerror?.({ message: 'worker died' } as ErrorEvent), 1);
          else {
            const answer = answerFormatterRequest(m as FormatterRequest);
            setTimeout(() => w.onmessage?.({ data: answer } as MessageEvent), 1);
          }
        },
        terminate() {},
      };
      return w;
    };
    const client = new ResponseFormatterClient(failing);
    const r = await loadWholeBody({
      artifactId: 'a',
      fullSize: bytes.length,
      headers: { 'content-type': 'application/json' },
      readSlice: store(bytes),
      formatStream: (h, capped, lines) => client.formatStream(h, capped, lines),
      yieldToPage: async () => {},
    });
    expect(r).toEqual({ status: 'done', text, capped: false, doc: null });
  });
});
