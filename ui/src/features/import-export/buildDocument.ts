// The records of an OpenAPI or Postman document, built off the page's main thread: a large
// description (GitHub's is 12 MiB) takes long enough to parse and build that the window would stall.
import type { Collection } from '../../model/types';
import { importOpenApi, type OpenApiOptions } from './importOpenApi';
import { importPostman } from './importPostman';

export interface BuiltDocument {
  collection: Collection;
  warnings: string[];
}

export interface BuildRequest {
  format: 'openapi' | 'postman';
  text: string;
  openApi: OpenApiOptions;
}

export type BuildAnswer = { ok: true; built: BuiltDocument } | { ok: false; message: string };

export function buildDocument(req: BuildRequest): BuiltDocument {
  if (req.format === 'openapi') return { collection: importOpenApi(req.text, req.openApi), warnings: [] };
  return importPostman(req.text);
}

export function answerBuild(req: BuildRequest): BuildAnswer {
  try {
    return { ok: true, built: buildDocument(req) };
  } catch (e) {
    return { ok: false, message: e instanceof Error ? e.message : String(e) };
  }
}

type WorkerFactory = () => Worker | null;

const defaultFactory: WorkerFactory = () =>
  typeof Worker === 'undefined' ? null : new Worker(new URL('./importBuild.worker.ts', import.meta.url), { type: 'module', name: 'importBuild' });

/**
 * Builds in a worker of its own (one per import, ended after); without workers, or when the worker
 * cannot start, the same build runs in the page. An importer error rejects with its message.
 */
export function buildOffThread(req: BuildRequest, factory: WorkerFactory = defaultFactory): Promise<BuiltDocument> {
  const inPage = () => {
    const a = answerBuild(req);
    return a.ok ? Promise.resolve(a.built) : Promise.reject(new Error(a.message));
  };
  let worker: Worker | null = null;
  try {
    worker = factory();
  } catch {
    worker = null;
  }
  if (!worker) return inPage();
  const w = worker;
  return new Promise<BuiltDocument>((resolve, reject) => {
    w.onmessage = (e: MessageEvent<BuildAnswer>) => {
      w.terminate();
      if (e.data?.ok) resolve(e.data.built);
      else reject(new Error(e.data?.message ?? 'Import failed'));
    };
    // A worker that could not load or run: the page builds it itself.
    w.onerror = (e) => {
      e.preventDefault?.();
      w.terminate();
      inPage().then(resolve, reject);
    };
    w.postMessage(req);
  });
}
