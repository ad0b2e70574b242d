// What Tolvek writes for the user to keep or share: its own export records, the environment file
// and the variables file. Pure: the save goes through exportFiles.ts.
import type { Collection, Environment, Folder, Request, Variable, Workspace } from '../../model/types';
import { newId } from '../../model/ids';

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

/** A variable table as a file: the records as they stand, secrets blanked. */
export function variablesFile(variables: Variable[]): Variable[] {
  return blankSecrets(variables).map((v) => {
    const out: Variable = { id: v.id, key: v.key, value: v.value } as Variable;
    if (v.initialValue !== undefined) out.initialValue = v.initialValue;
    if (v.description !== undefined) out.description = v.description;
    out.enabled = v.enabled !== false;
    out.type = v.type ?? 'default';
    return out;
  });
}

/** Reads a variables file back; throws with the text the table shows. */
export function parseVariablesFile(text: string): Variable[] {
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch (e) {
    throw new Error(e instanceof Error && e.message ? e.message : 'Invalid JSON file');
  }
  if (!Array.isArray(data)) throw new Error('expected a JSON array of variables.');
  return data.map((raw) => {
    const el = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
    const v: Variable = {
      id: typeof el.id === 'string' && el.id !== '' ? el.id : newId(),
      key: typeof el.key === 'string' ? el.key : '',
      value: typeof el.value === 'string' ? el.value : '',
      enabled: el.enabled !== false,
      type: el.type === 'secret' ? 'secret' : 'default',
    };
    if (typeof el.description === 'string') v.description = el.description;
    return v;
  });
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

export const variablesFileName = (now: Date = new Date()) => `tolvek-variables-${now.toISOString().slice(0, 10)}.json`;
