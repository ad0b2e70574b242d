// Where every record goes in the sync folder and the exact text of each file.
import type { Collection, Environment, Folder, Request } from '../../model/types';
import { redactAuth, redactEnvironment, redactRequest, redactVariables } from './redact';
import { safeName, uniqueSegments } from './safeNames';

export const MANIFEST_VERSION = '2.0.0';

export const GITIGNORE_TEXT =
  '# Machine-local Tolvek state — never commit these\n.tolvek-local/\n.tolvek.env\n*.tolvek-session\n\n# OS noise\n.DS_Store\nThumbs.db\n';
export const GITATTRIBUTES_TEXT = '# Normalize line endings to LF for all JSON files so cross-platform diffs are clean\n*.json text eol=lf\n';

export type EntryKind = 'collection' | 'folder' | 'request' | 'environment';

/** One file of an export. `dir` is the directory that moves with a collection or folder. */
export interface PlannedFile {
  kind: EntryKind;
  id: string;
  rel: string;
  dir?: string;
  /** The record as written (redacted, no `updatedAt`), made when first asked for. */
  readonly record: unknown;
  /** The file's exact text. */
  readonly text: string;
}

// The store's records are immutable: a record object met again is the same record, so its redacted
// copy and text are made once, not on every export.
const made = new WeakMap<object, { record: unknown; text?: string }>();

function planned(kind: EntryKind, id: string, rel: string, source: object | null, make: () => unknown, dir?: string): PlannedFile {
  let own: { record: unknown; text?: string } | undefined;
  const entry = () => {
    if (own) return own;
    own = source ? made.get(source) : undefined;
    if (!own) {
      own = { record: make() };
      if (source) made.set(source, own);
    }
    return own;
  };
  return {
    kind,
    id,
    rel,
    ...(dir === undefined ? {} : { dir }),
    get record() {
      return entry().record;
    },
    get text() {
      const e = entry();
      return (e.text ??= fileText(e.record));
    },
  };
}

/** JSON as written to the folder: 2-space indent, LF only, no final line break. */
export function fileText(value: unknown): string {
  return JSON.stringify(value, null, 2).replace(/\r\n/g, '\n');
}

function sortKeys(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortKeys);
  if (value && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const k of Object.keys(value as object).sort()) {
      const v = (value as Record<string, unknown>)[k];
      if (v !== undefined) out[k] = sortKeys(v);
    }
    return out;
  }
  return value;
}

/** Compact text with keys sorted at every level: equal records give equal text. */
export const canonical = (value: unknown) => JSON.stringify(sortKeys(value));

export function withoutUpdatedAt<T>(value: T): T {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return value;
  const { updatedAt: _drop, ...rest } = value as Record<string, unknown>;
  return rest as T;
}

// A request named "collection" or "folder" must not take the directory's own record file.
const RESERVED = ['collection', 'folder'];

function requestFiles(requests: Request[], dir: string): PlannedFile[] {
  const names = uniqueSegments(
    requests.map((r) => ({ id: r.id, name: r.name })),
    RESERVED,
  );
  return requests.map((r, i) => planned('request', r.id, `${dir}/${names[i]}.json`, r, () => withoutUpdatedAt(redactRequest(r))));
}

function folderFiles(folders: Folder[], parent: string, collectionId: string): PlannedFile[] {
  const segs = uniqueSegments(folders.map((f) => ({ id: f.id, name: f.name })));
  return folders.flatMap((f, i) => {
    const dir = `${parent}/${segs[i]}`;
    return [
      // Not kept per object: the same folder object may be moved to another collection.
      planned('folder', f.id, `${dir}/folder.json`, null, () => ({ id: f.id, name: f.name, collectionId }), dir),
      ...requestFiles(f.requests ?? [], dir),
      ...folderFiles(f.folders ?? [], dir, collectionId),
    ];
  });
}

/** What `collection.json` holds: the collection without its requests and folders, redacted. */
export function collectionHead(c: Collection) {
  return {
    id: c.id,
    name: c.name,
    workspaceId: c.workspaceId,
    description: c.description,
    auth: c.auth ? redactAuth(c.auth) : undefined,
    variables: redactVariables(c.variables),
    isFavorite: c.isFavorite,
  };
}

/** Every file of the collections, in the order they are written. */
export function planCollections(collections: readonly Collection[]): PlannedFile[] {
  const segs = uniqueSegments(collections.map((c) => ({ id: c.id, name: c.name })));
  return collections.flatMap((c, i) => {
    const dir = `collections/${segs[i]}`;
    return [
      planned('collection', c.id, `${dir}/collection.json`, c, () => collectionHead(c), dir),
      ...requestFiles(c.requests ?? [], dir),
      ...folderFiles(c.folders ?? [], dir, c.id),
    ];
  });
}

export function planEnvironments(environments: readonly Environment[]): PlannedFile[] {
  const segs = uniqueSegments(environments.map((e) => ({ id: e.id, name: e.name })));
  return environments.map((e, i) => planned('environment', e.id, `environments/${segs[i]}.json`, e, () => withoutUpdatedAt(redactEnvironment(e))));
}

/** The environments that go into the folder: the active workspace's, else those of no workspace. */
export function exportedEnvironments(all: readonly Environment[], workspaceId: string): Environment[] {
  const own = all.filter((e) => e.workspaceId === workspaceId);
  return own.length ? own : all.filter((e) => !e.workspaceId);
}

export function manifest(now: number, collections: readonly Collection[], environments: readonly Environment[]) {
  return {
    version: MANIFEST_VERSION,
    lastSync: now,
    collections: collections.map((c) => ({ id: c.id, name: c.name })),
    environments: environments.map((e) => ({ id: e.id, name: e.name })),
  };
}

export { safeName };
