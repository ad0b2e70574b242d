// Postman v2.1 collections as a collection of ours.
import type { Auth, Body, Collection, Folder, KeyValue, Request, Variable } from '../../model/types';
import { newId } from '../../model/ids';
import { asText, localTime, normaliseMethod, readDocument, row } from './detect';

type Obj = Record<string, any>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);

export interface PostmanImport {
  collection: Collection;
  /** What could not be carried over, for the console. */
  warnings: string[];
}

const descriptionOf = (d: unknown): string | undefined =>
  typeof d === 'string' ? d : isObj(d) && typeof d.content === 'string' ? d.content : undefined;

/** Auth entries come as [{key, value}] or as a plain object. */
function entries(v: unknown): [string, string][] {
  if (Array.isArray(v)) return v.filter(isObj).map((e) => [String(e.key ?? ''), asText(e.value)]);
  if (isObj(v)) return Object.entries(v).map(([k, x]) => [k, asText(x)]);
  return [];
}

function pick(list: [string, string][], names: string[], index: number): string {
  for (const n of names) {
    const hit = list.find(([k]) => k === n);
    if (hit) return hit[1];
  }
  return list[index]?.[1] ?? '';
}

/** undefined: no auth given here (inherit from above). */
function authOf(raw: unknown, warnings: string[], where: string): Auth | undefined {
  if (!isObj(raw) || typeof raw.type !== 'string') return undefined;
  const list = entries(raw[raw.type]);
  switch (raw.type) {
    case 'bearer':
      return { type: 'bearer', bearer: { token: pick(list, ['token'], 0) } };
    case 'basic':
      return { type: 'basic', basic: { username: pick(list, ['username', 'user'], 0), password: pick(list, ['password'], 1) } };
    case 'apikey': {
      const inQuery = pick(list, ['in'], 99) === 'query';
      return { type: 'apikey', apikey: { key: pick(list, ['key'], 0), value: pick(list, ['value'], 1), addTo: inQuery ? 'query' : 'header' } };
    }
    case 'noauth':
      return { type: 'none' };
    default:
      warnings.push(`Postman import: the auth type "${raw.type}" of ${where} is not supported; it was imported as no auth.`);
      return { type: 'none' };
  }
}

function variablesOf(list: unknown): Variable[] {
  if (!Array.isArray(list)) return [];
  return list.filter(isObj).map((v) => {
    const out: Variable = {
      id: newId(),
      key: String(v.key ?? v.name ?? ''),
      value: asText(v.value),
      enabled: typeof v.enabled === 'boolean' ? v.enabled : !v.disabled,
      type: v.type === 'secret' ? 'secret' : 'default',
    };
    if (v.initialValue !== undefined) out.initialValue = asText(v.initialValue);
    if (typeof v.description === 'string') out.description = v.description;
    return out;
  });
}

function urlText(url: unknown): string {
  if (typeof url === 'string') return url;
  if (!isObj(url)) return '';
  if (typeof url.raw === 'string') return url.raw;
  const host = typeof url.host === 'string' ? url.host : Array.isArray(url.host) ? url.host.join('.') : '';
  const path = typeof url.path === 'string' ? url.path.replace(/^\//, '') : Array.isArray(url.path) ? url.path.join('/') : '';
  let text = (typeof url.protocol === 'string' && url.protocol ? `${url.protocol}://` : '') + host + (path ? `/${path}` : '');
  const query = Array.isArray(url.query)
    ? url.query.filter(isObj).map((q) => `${encodeURIComponent(String(q.key ?? ''))}=${encodeURIComponent(asText(q.value))}`)
    : [];
  if (query.length) text += (text.includes('?') ? '&' : '?') + query.join('&');
  return text;
}

function bodyOf(raw: unknown, headers: KeyValue[]): Body {
  if (!isObj(raw)) return { type: 'none' };
  switch (raw.mode) {
    case 'raw': {
      const json =
        (isObj(raw.options) && isObj(raw.options.raw) && raw.options.raw.language === 'json') ||
        headers.some((h) => h.key.toLowerCase() === 'content-type' && h.value.toLowerCase().includes('json'));
      return { type: 'raw', subType: json ? 'json' : 'text', content: asText(raw.raw) };
    }
    case 'urlencoded':
      return {
        type: 'x-www-form-urlencoded',
        pairs: (Array.isArray(raw.urlencoded) ? raw.urlencoded : []).filter(isObj).map((p) => row(String(p.key ?? ''), asText(p.value), { enabled: !p.disabled })),
      };
    case 'formdata':
      return {
        type: 'form-data',
        pairs: (Array.isArray(raw.formdata) ? raw.formdata : [])
          .filter(isObj)
          .map((p) => row(String(p.key ?? ''), asText(p.value ?? p.src), { enabled: !p.disabled })),
      };
    case 'file':
      return { type: 'binary', fileName: isObj(raw.file) ? asText(raw.file.src) : '' };
    default:
      return raw.raw !== undefined ? { type: 'raw', subType: 'text', content: asText(raw.raw) } : { type: 'none' };
  }
}

function scriptsOf(events: unknown): Pick<Request, 'preRequestScript' | 'testScript'> {
  const out: Pick<Request, 'preRequestScript' | 'testScript'> = {};
  for (const e of Array.isArray(events) ? events.filter(isObj) : []) {
    const exec = isObj(e.script) ? e.script.exec : undefined;
    const text = (Array.isArray(exec) ? exec.map(asText).join('\n') : asText(exec)).trim();
    if (!text) continue;
    if (e.listen === 'prerequest') out.preRequestScript = text;
    else if (e.listen === 'test') out.testScript = text;
  }
  return out;
}

function requestOf(item: Obj, inherited: Auth | undefined, warnings: string[]): Request {
  const r: Obj = isObj(item.request) ? item.request : typeof item.request === 'string' ? { url: item.request } : {};
  const headers = (Array.isArray(r.header) ? r.header : []).filter(isObj).map((h) => row(String(h.key ?? ''), asText(h.value)));
  const url = urlText(r.url);
  const query = isObj(r.url) && Array.isArray(r.url.query) ? r.url.query.filter(isObj) : [];
  const params = query.map((q: Obj) =>
    row(String(q.key ?? ''), asText(q.value), { enabled: !q.disabled, ...(typeof q.description === 'string' ? { description: q.description } : {}) }),
  );
  const pathParams = (isObj(r.url) && Array.isArray(r.url.variable) ? r.url.variable : [])
    .filter(isObj)
    .map((v: Obj) => ({ key: String(v.key ?? v.id ?? ''), v }))
    .filter(({ key }: { key: string }) => key !== '')
    .map(({ key, v }: { key: string; v: Obj }) => row(key, asText(v.value), typeof v.description === 'string' ? { description: v.description } : {}));
  const name = String(item.name || r.name || descriptionOf(r.description) || url || '');
  const request: Request = {
    id: newId(),
    name,
    method: normaliseMethod(r.method),
    url,
    params,
    headers,
    body: bodyOf(r.body, headers),
    ...scriptsOf(item.event),
  };
  if (pathParams.length) request.pathParams = pathParams;
  const description = descriptionOf(r.description);
  if (description !== undefined) request.description = description;
  const own = authOf(r.auth, warnings, `"${name}"`);
  const auth = own ?? inherited;
  if (auth) request.auth = JSON.parse(JSON.stringify(auth));
  return request;
}

function walk(items: unknown, inherited: Auth | undefined, warnings: string[]): { folders: Folder[]; requests: Request[] } {
  const folders: Folder[] = [];
  const requests: Request[] = [];
  for (const item of Array.isArray(items) ? items.filter(isObj) : []) {
    if (Array.isArray(item.item)) {
      const name = typeof item.name === 'string' && item.name ? item.name : 'Folder';
      const auth = authOf(item.auth, warnings, `the folder "${name}"`) ?? inherited;
      const inner = walk(item.item, auth, warnings);
      const folder: Folder = { id: newId(), name, folders: inner.folders, requests: inner.requests };
      const description = descriptionOf(item.description);
      if (description !== undefined) folder.description = description;
      folders.push(folder);
    } else if (item.request !== undefined) {
      requests.push(requestOf(item, inherited, warnings));
    }
  }
  return { folders, requests };
}

export function importPostman(text: string): PostmanImport {
  const doc = readDocument(text);
  if (!isObj(doc) || !isObj(doc.info)) throw new Error('Not a valid Postman collection');
  const warnings: string[] = [];
  const auth = authOf(doc.auth, warnings, 'the collection');
  const { folders, requests } = walk(doc.item, auth, warnings);
  const collection: Collection = {
    id: newId(),
    name: typeof doc.info.name === 'string' && doc.info.name ? doc.info.name : `Postman Import - ${localTime()}`,
    description: descriptionOf(doc.info.description) ?? '',
    workspaceId: '',
    requests,
    folders,
    variables: variablesOf(doc.variable ?? doc.variables),
  };
  if (auth) collection.auth = auth;
  return { collection, warnings };
}
