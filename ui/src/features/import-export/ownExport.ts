// What Tolvek writes for the user to keep or share: its own export records, the environment file
// and the variables file. Pure: the save goes through exportFiles.ts.
import type { Collection, Environment, Folder, Request, Variable, Workspace } from '../../model/types';

export const EXPORT_VERSION = 1;

export interface ExportWorkspace {
  id: string;
  name: string;
}

export type OwnExport =
  | { type: 'collection'; version: 1; workspace: ExportWorkspace | null; collection: Collection }
  | { type: 'folder'; version: 1; workspace: ExportWorkspace | null; collectionId: string; folder: Folder }
  | {
      type: 'request';
      version: 1;
      workspace: ExportWorkspace | null;
      collectionId: string;
      request: Request;
      collectionVariables: Variable[];
    };

/** A secret variable leaves neither its value nor its initial value in a file. */
export function blankSecrets(variables: Variable[] | undefined): Variable[] {
  return (variables ?? []).map((v) =>
    v.type === 'secret' ? { ...v, value: '', ...(v.initialValue !== undefined ? { initialValue: '' } : {}) } : { ...v },
  );
}

function workspaceOf(collection: Collection, workspaces: Workspace[]): ExportWorkspace | null {
  if (!collection.workspaceId) return null;
  const ws = workspaces.find((w) => w.id === collection.workspaceId);
  return ws ? { id: ws.id, name: ws.name } : null;
}

const copy = <T>(v: T): T => JSON.parse(JSON.stringify(v)) as T;

export function collectionExport(collection: Collection, workspaces: Workspace[]): OwnExport {
  const c = copy(collection);
  if (c.variables) c.variables = blankSecrets(c.variables);
  return { type: 'collection', version: 1, workspace: workspaceOf(collection, workspaces), collection: c };
}

export function folderExport(folder: Folder, collection: Collection, workspaces: Workspace[]): OwnExport {
  return {
    type: 'folder',
    version: 1,
    workspace: workspaceOf(collection, workspaces),
    collectionId: collection.id,
    folder: copy(folder),
  };
}

export function requestExport(request: Request, collection: Collection, workspaces: Workspace[]): OwnExport {
  return {
    type: 'request',
    version: 1,
    workspace: workspaceOf(collection, workspaces),
    collectionId: collection.id,
    request: copy(request),
    collectionVariables: blankSecrets(collection.variables),
  };
}

/** The environment file, members in their fixed order. */
export function environmentFile(env: Environment, now: Date = new Date()) {
  return {
    id: env.id,
    name: env.name,
    values: (env.variables ?? []).map((v) => ({
      key: v.key,
      value: v.type === 'secret' ? '' : v.value,
      type: v.type ?? 'default',
      enabled: v.enabled !== false,
    })),
    color: env.color ?? null,
    _tolvek_variable_scope: 'environment',
    _tolvek_exported_at: now.toISOString(),
    _tolvek_exported_using: 'Tolvek',
  };
}

export const toJsonText = (value: unknown) => JSON.stringify(value, null, 2);

// ---- file names ---------------------------------------------------------------------------

export function safeName(name: string | undefined): string {
  return (name || 'untitled').replace(/[^a-zA-Z0-9_-]/g, '_').toLowerCase();
}

export function stamp(now: Date = new Date()): string {
  return now.toISOString().replace(/[:.]/g, '-');
}

export const exportFileName = (kind: 'collection' | 'folder' | 'request' | 'openapi', name: string | undefined, ext: string, now?: Date) =>
  `${kind}-${safeName(name)}-${stamp(now)}.${ext}`;

export const environmentFileName = (name: string) => `${name.replace(/[^a-zA-Z0-9_-]/g, '_').toLowerCase()}.environment.json`;

