import { describe, expect, it, vi } from 'vitest';
import {
  answerFormatterRequest,
  detectLanguage,
  detectMediaKind,
  formatBody,
  formatsInWorker,
  getContentType,
  jsonPathFilter,
  pathSuggestions,
  sizeText,
} from './responseFormat';
import { ResponseFormatterClient, type WorkerLike } from './responseFormatter';
import { formatJson } from '../model/jsonTokens';

describe('detectors', () => {
  it.each([
    [{ 'Content-Type': 'Application/JSON; charset=utf-8' }, 'application/json; charset=utf-8'],
    [{ 'content-type': ['text/html', 'text/plain'] }, 'text/html'],
    [{}, ''],
    [undefined, ''],
  ])('content type of %j', (headers, ct) => expect(getContentType(headers as never)).toBe(ct));

  it.each([
    ['text/plain', { a: 1 }, 'json'],
    ['application/problem+json', 'x', 'json'],
    ['text/html', 'x', 'html'],
    ['application/xml', 'x', 'xml'],
    ['application/javascript', 'x', 'js'],
    ['text/plain', 'x', 'text'],
    ['image/png', { type: 'base64', data: '' }, 'text'],
  ])('language of %s %j', (ct, body, lang) => expect(detectLanguage(ct, body)).toBe(lang));

  it.each([
    ['image/svg+xml', 'image'],
    ['video/mp4', 'video'],
    ['audio/ogg', 'audio'],
    ['application/pdf', 'pdf'],
    ['application/pdf; x=1', 'none'],
    ['text/plain', 'none'],
  ])('media kind of %s', (ct, kind) => expect(detectMediaKind(ct)).toBe(kind));

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024, '1.00 MB'],
    [10.5 * 1024 * 1024, '10.50 MB'],
    [2 * 1024 ** 3, '2.00 GB'],
  ])('size %d', (n, text) => expect(sizeText(n)).toBe(text));
});

describe('formatting', () => {
  it.each([
    ['JSON served as text/plain', { 'content-type': 'text/plain' }, '{"a":1}', '{\n  "a": 1\n}'],
    ['numbers and duplicate keys kept as written', { 'content-type': 'application/json' }, '{"n":12345678901234567890,"f":1.0,"n":1e5}', '{\n  "n": 12345678901234567890,\n  "f": 1.0,\n  "n": 1e5\n}'],
    ['invalid JSON unchanged', { 'content-type': 'application/json' }, '{"a":', '{"a":'],
    ['xml indented', { 'content-type': 'application/xml' }, '<a><b>1</b></a>', '<a>\n  <b>1</b>\n</a>'],
    ['text looking like markup', {}, '<a><b/></a>', '<a>\n  <b/>\n</a>'],
    ['plain text unchanged', { 'content-type': 'text/plain' }, 'hello', 'hello'],
    ['object body as 2-space JSON', {}, { a: [1] }, '{\n  "a": [\n    1\n  ]\n}'],
    ['no body', {}, null, null],
  ])('%s', (_n, headers, body, out) => expect(formatBody(headers, body)).toBe(out));

  it.each([
    ['a 60,000-character JSON text', 'application/json', '[' + '1,'.repeat(29_999) + '1]', true],
    ['a 40,000-character JSON text', 'application/json', '[' + '1,'.repeat(19_999) + '1]', false],
    ['long text that starts with <', 'text/plain', ' <' + 'a'.repeat(60_000), true],
    ['long plain text', 'text/plain', 'a'.repeat(60_000), false],
  ])('%s in the worker: %s', (_n, ct, body, inWorker) => {
    expect(formatsInWorker({ 'content-type': ct }, body)).toBe(inWorker);
  });
  it('an object body always goes to the worker', () => expect(formatsInWorker({}, { a: 1 })).toBe(true));
});

describe('suggestions and filter', () => {
  it('walks objects and the first five array elements', () => {
    const body = JSON.stringify({ store: { book: [1, 2, 3, 4, 5, 6].map((i) => ({ t: i })) }, n: 1 });
    expect(pathSuggestions(body)).toEqual([
      '$.store',
      '$.store.book',
      '$.store.book[]',
      ...[0, 1, 2, 3, 4].map((i) => `$.store.book[${i}].t`).flatMap((p) => p),
      '$.n',
    ]);
  });

  it('caps at 200 paths and gives none for non-JSON', () => {
    const big = Object.fromEntries(Array.from({ length: 500 }, (_, i) => [`k${i}`, i]));
    expect(pathSuggestions(big)).toHaveLength(200);
    expect(pathSuggestions('nope')).toEqual([]);
  });

  it.each([
    ['$.a[*].b', '[\n  1,\n  2\n]'],
    ['$.nothing', '[]'],
    ['', JSON.stringify([{ a: [{ b: 1 }, { b: 2 }] }], null, 2)],
  ])('filter %s', (path, out) => {
    expect(jsonPathFilter('{"a":[{"b":1},{"b":2}]}', path)).toBe(out);
  });

  it('the safe evaluator refuses code', () => {
    const answer = answerFormatterRequest({ id: 3, type: 'jsonpath', body: '{"a":[1]}', path: '$.a[?(@.constructor.constructor("return globalThis")())]' });
    expect(answer.id).toBe(3);
    expect(answer.payload === null || answer.payload === '[]').toBe(true);
  });

  it('answers with an error for a non-JSON body; unknown types run the filter', () => {
    expect(answerFormatterRequest({ id: 1, type: 'jsonpath', body: 'x', path: '$' })).toMatchObject({ id: 1, payload: null, error: expect.any(String) });
    expect(answerFormatterRequest({ id: 2, type: 'other', body: '[1]', path: '$[0]' })).toEqual({ id: 2, type: 'other', payload: '[\n  1\n]' });
  });
});

describe('formatter client', () => {
  class FakeWorker implements WorkerLike {
    sent: any[] = [];
    onmessage: ((e: MessageEvent) => void) | null = null;
    onerror: ((e: Event) => void) | null = null;
    terminated = false;
    postMessage(m: unknown) {
      this.sent.push(m);
    }
    terminate() {
      this.terminated = true;
    }
    answer(i: number) {
      const m = this.sent[i];
      this.onmessage?.({ data: answerFormatterRequest(m) } as MessageEvent);
    }
  }

  /** A client whose every new worker is a fake, listed in the order made. */
  const clientOfFakeWorkers = () => {
    const workers: FakeWorker[] = [];
    const client = new ResponseFormatterClient(() => {
      const w = new FakeWorker();
      workers.push(w);
      return w;
    });
    return { client, workers };
  };

  it('numbers calls from 1 and matches answers in any order', async () => {
    const w = new FakeWorker();
    const client = new ResponseFormatterClient(() => w);
    const a = client.format({}, '[1]');
    const b = client.suggestions('{"x":1}');
    expect(w.sent.map((m) => m.id)).toEqual([1, 2]);
    w.answer(1);
    w.answer(0);
    expect(await b).toEqual(['$.x']);
    expect(await a).toBe('[\n  1\n]');
  });

  it('a worker error rejects every pending call and the next call makes a new worker', async () => {
    const { client, workers } = clientOfFakeWorkers();
    const a = client.format({}, '1');
    const b = client.jsonpath('[1]', '$');
    workers[0].onerror?.({ message: 'boom' } as ErrorEvent);
    await expect(a).rejects.toThrow('boom');
    await expect(b).rejects.toThrow('boom');
    expect(workers[0].terminated).toBe(true);
    const c = client.format({}, '2');
    expect(workers).toHaveLength(2);
    workers[1].answer(0);
    expect(await c).toBe('2');
  });

  it('a whole load ends its worker once every call is answered; ids go on from the page', async () => {
    const { client, workers } = clientOfFakeWorkers();
    const before = client.suggestions('{"x":1}');
    // Begun while the worker still owes an answer: the same worker formats it.
    const stream = client.formatStream({}, false);
    const slice = stream.push(btoa('[1]'));
    const end = stream.end();
    const other = client.format({}, '2');
    expect(workers).toHaveLength(1);
    expect(workers[0].sent.map((m) => m.id)).toEqual([1, 2, 3, 4]);
    for (const i of [1, 0, 2]) workers[0].answer(i);
    expect(workers[0].terminated).toBe(false);
    workers[0].answer(3);
    expect(await before).toEqual(['$.x']);
    expect((await slice).formatted! + (await end).formatted).toBe('[\n  1\n]');
    expect(await other).toBe('2');
    expect(workers[0].terminated).toBe(true);
    // The next call makes a fresh worker, which a small call does not end.
    const next = client.format({}, '3');
    expect(workers).toHaveLength(2);
    expect(workers[1].sent[0].id).toBe(5);
    workers[1].answer(0);
    expect(await next).toBe('3');
    expect(workers[1].terminated).toBe(false);
    // A load begun on an idle worker that formatted before starts on a fresh one.
    const again = client.formatStream({}, false);
    expect(workers[1].terminated).toBe(true);
    const last = again.end();
    expect(workers).toHaveLength(3);
    workers[2].answer(0);
    await last;
    expect(workers[2].terminated).toBe(true);
  });

  it('a worker error in a load: the load\'s next calls go to a new worker, which ends with the load', async () => {
    const { client, workers } = clientOfFakeWorkers();
    const stream = client.formatStream({}, false);
    const a = stream.push(btoa('[1'));
    workers[0].onerror?.({ message: 'boom' } as ErrorEvent);
    await expect(a).rejects.toThrow('boom');
    const end = stream.end();
    expect(workers).toHaveLength(2);
    workers[1].answer(0);
    await end;
    expect(workers[1].terminated).toBe(true);
  });

  it('runs in the page without worker support', async () => {
    const client = new ResponseFormatterClient(() => null);
    expect(await client.format({}, '{"a":1}')).toBe('{\n  "a": 1\n}');
    await expect(client.jsonpath('x', '$')).rejects.toThrow();
  });
});

describe('large JSON bodies', () => {
  const rows = Array.from({ length: 40_000 }, (_, i) => `{"k":"v é ${i}","n":[1,2.5e3,{}],"t":true}`).join(',');
  it.each([
    // The emoji's first half is the last code unit of the first 1 MiB piece.
    ['an emoji across a piece border', '["' + 'a'.repeat((1 << 20) - 3) + '😀",' + rows + ']'],
    ['a lone surrogate in a string', '["\uD800' + 'b'.repeat(1 << 20) + '",' + rows + ']'],
    ['not JSON far in', '[' + rows + ',]'],
  ])('%s: formatted exactly as the whole-text formatter does', (_name, text) => {
    const headers = { 'content-type': 'application/json' };
    expect(formatBody(headers, text)).toBe(formatJson(text, 2) ?? text);
  });
});

describe('the first screen of a large JSON text', () => {
  it('is the start of the formatted text; a head that is no JSON gives none', async () => {
    const client = new ResponseFormatterClient(() => null);
    const text = '[' + Array.from({ length: 5000 }, (_, i) => `{"id":${i},"s":"é €"}`).join(',') + ']';
    const head = await client.firstScreen({ 'content-type': 'application/json' }, text.slice(0, 4096));
    expect(head!.length).toBeGreaterThan(4096);
    expect(formatJson(text, 2)!.startsWith(head!)).toBe(true);
    expect(await client.firstScreen({ 'content-type': 'application/json' }, '[1,,2' + 'x'.repeat(100))).toBeNull();
  });
});
