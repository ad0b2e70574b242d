import { describe, expect, test } from 'vitest';
import { answerBuild, buildOffThread, type BuildRequest } from './buildDocument';
import { DEFAULT_OPENAPI_OPTIONS } from './importOpenApi';

const doc: BuildRequest = {
  format: 'openapi',
  text: JSON.stringify({ openapi: '3.0.3', info: { title: 'T' }, paths: { '/a/{id}': { get: {} } } }),
  openApi: DEFAULT_OPENAPI_OPTIONS,
};

/** A stand-in worker that answers as the real one does, fails to load, or hands back a failure. */
function fakeWorker(behaviour: 'answer' | 'load-error') {
  const w = {
    onmessage: null as ((e: MessageEvent) => void) | null,
    onerror: null as ((e: Event) => void) | null,
    terminated: false,
    terminate() {
      this.terminated = true;
    },
    postMessage(req: BuildRequest) {
      queueMicrotask(() => {
        if (behaviour === 'load-error') w.onerror?.(new Event('error'));
        else w.onmessage?.({ data: answerBuild(structuredClone(req)) } as MessageEvent);
      });
    },
  };
  return w;
}

describe('building an imported document off the main thread', () => {
  test.each([
    ['in a worker', () => fakeWorker('answer') as unknown as Worker],
    ['in the page when the worker cannot load', () => fakeWorker('load-error') as unknown as Worker],
    ['in the page without workers', () => null],
  ])('%s: the same records', async (_, factory) => {
    const built = await buildOffThread(doc, factory);
    expect(built.collection.requests.map((r) => r.url)).toEqual(['/a/:id']);
    expect(built.warnings).toEqual([]);
  });

  test("an importer's error comes back as its message, and the worker is ended", async () => {
    let w: ReturnType<typeof fakeWorker> | undefined;
    const factory = () => (w = fakeWorker('answer')) as unknown as Worker;
    await expect(buildOffThread({ ...doc, text: '{}' }, factory)).rejects.toThrow('Not a valid openapi/Swagger document');
    await expect(buildOffThread({ ...doc, format: 'postman', text: '[1' }, factory)).rejects.toThrow('Failed to parse content as JSON or YAML');
    expect(w?.terminated).toBe(true);
  });
});
