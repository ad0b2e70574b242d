// Tolvek's own export files read back: every member the export wrote is kept, ids are fresh.
import type { Body, Collection, Example, Folder, KeyValue, Request, Variable } from '../../model/types';
import { newId } from '../../model/ids';
import { asText } from './detect';

type Obj = Record<string, any>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);

export type OwnImport =
  | { kind: 'collection'; collection: Collection }
  | { kind: 'folder'; folder: Folder }
  | { kind: 'request'; request: Request; variables: Variable[] };

function rows(list: unknown): KeyValue[] {
  return (Array.isArray(list) ? list : []).filter(isObj).map((r) => ({
    ...r,
    id: newId(),
    key: asText(r.key),
    value: asText(r.value),
    enabled: r.enabled !== false,
  }));
}

function body(b: unknown): Body {
  if (!isObj(b) || typeof b.type !== 'string') return { type: 'none' };
  const copy = JSON.parse(JSON.stringify(b)) as Obj;
  if (Array.isArray(copy.pairs)) copy.pairs = rows(copy.pairs);
  return copy as Body;
}

export function rebuildRequest(src: Obj): Request {
  const { timestamp, ...rest } = JSON.parse(JSON.stringify(src)) as Obj;
  const request: Request = {
    ...rest,
    id: newId(),
    name: typeof rest.name === 'string' && rest.name ? rest.name : 'Imported Request',
    method: typeof rest.method === 'string' && rest.method ? rest.method : 'GET',
    url: asText(rest.url),
    params: rows(rest.params),
    headers: rows(rest.headers),
    body: body(rest.body),
  };
  if (rest.pathParams !== undefined) request.pathParams = rows(rest.pathParams);
  if (Array.isArray(rest.examples)) request.examples = (rest.examples as Example[]).filter(isObj).map((e) => ({ ...e, id: newId() }));
  // An older export named the time of the last change "timestamp".
  if (request.updatedAt === undefined && typeof timestamp === 'number') request.updatedAt = timestamp;
  return request;
}

export function rebuildFolder(src: Obj): Folder {
  const { collectionId: _held, ...copy } = JSON.parse(JSON.stringify(src)) as Obj;
  return {
    ...copy,
    id: newId(),
    name: typeof copy.name === 'string' && copy.name ? copy.name : 'Folder',
    folders: (Array.isArray(copy.folders) ? copy.folders : []).filter(isObj).map(rebuildFolder),
    requests: (Array.isArray(copy.requests) ? copy.requests : []).filter(isObj).map(rebuildRequest),
  };
}

export function rebuildVariables(list: unknown): Variable[] {
  return (Array.isArray(list) ? list : []).filter(isObj).map((v) => {
    const out: Variable = {
      id: typeof v.id === 'string' && v.id ? v.id : newId(),
      key: asText(v.key),
      value: asText(v.value),
      enabled: v.enabled !== false,
      type: v.type === 'secret' ? 'secret' : 'default',
    };
    if (typeof v.initialValue === 'string') out.initialValue = v.initialValue;
    if (typeof v.description === 'string') out.description = v.description;
    return out;
  });
}

export function parseOwnExport(text: string): OwnImport {
  if (!text.trim()) throw new Error('Empty content');
  let data: unknown;
  try {
    data = JSON.parse(text);
  } catch {
    throw new Error('Invalid JSON');
  }
  if (!isObj(data) || data.version !== 1 || typeof data.type !== 'string') throw new Error('Unsupported Tolvek export format or version');
  switch (data.type) {
    case 'collection': {
      const src = isObj(data.collection) ? (JSON.parse(JSON.stringify(data.collection)) as Obj) : {};
      const collection: Collection = {
        ...src,
        id: newId(),
        name: typeof src.name === 'string' && src.name ? src.name : 'Imported Collection',
        workspaceId: '',
        requests: (Array.isArray(src.requests) ? src.requests : []).filter(isObj).map(rebuildRequest),
        folders: (Array.isArray(src.folders) ? src.folders : []).filter(isObj).map(rebuildFolder),
        variables: rebuildVariables(src.variables),
      };
      if (typeof src.description !== 'string') delete collection.description;
      return { kind: 'collection', collection };
    }
    case 'folder':
      return { kind: 'folder', folder: rebuildFolder(isObj(data.folder) ? data.folder : {}) };
    case 'request':
      return {
        kind: 'request',
        request: rebuildRequest(isObj(data.request) ? data.request : {}),
        variables: rebuildVariables(data.collectionVariables),
      };
    default:
      throw new Error('Unknown Tolvek export type');
  }
}
