// OpenAPI 3 and Swagger 2 documents (JSON or YAML) as a collection.
import type { Body, Collection, Folder, KeyValue, Request } from '../../model/types';
import { newId } from '../../model/ids';
import { asText, localTime, normaliseMethod, readDocument, row } from './detect';

export interface OpenApiOptions {
  requestNaming: 'url' | 'fallback';
  folderOrganization: 'flat' | 'paths' | 'tags';
}

export const DEFAULT_OPENAPI_OPTIONS: OpenApiOptions = { requestNaming: 'url', folderOrganization: 'flat' };

type Obj = Record<string, any>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);

const OPERATIONS = ['get', 'post', 'put', 'patch', 'delete', 'head', 'options', 'trace'];
const MAX_EXAMPLE_DEPTH = 6;
export const EXAMPLE_EMAIL = 'user@example.com';

/** A local reference "#/a/b" followed through the document; anything else gives undefined. */
function follow(doc: Obj, ref: unknown): unknown {
  if (typeof ref !== 'string' || !ref.startsWith('#/')) return undefined;
  let cur: unknown = doc;
  for (const raw of ref.slice(2).split('/')) {
    const part = raw.replace(/~1/g, '/').replace(/~0/g, '~');
    if (!isObj(cur) && !Array.isArray(cur)) return undefined;
    cur = (cur as Obj)[part];
  }
  return cur;
}

/** An object that may be a "$ref": what it points to (a few hops at most). */
function deref<T = Obj>(doc: Obj, v: unknown): T | undefined {
  let cur = v;
  for (let hops = 0; hops < MAX_EXAMPLE_DEPTH && isObj(cur) && typeof cur.$ref === 'string'; hops++) cur = follow(doc, cur.$ref);
  return isObj(cur) ? (cur as T) : undefined;
}

/** An example written as a lone local "$ref" stands for what it points to (validators read it so). */
function literal(doc: Obj, v: unknown): unknown {
  if (isObj(v) && typeof v.$ref === 'string' && Object.keys(v).length === 1) {
    const target = follow(doc, v.$ref);
    if (target !== undefined) return target;
  }
  return v;
}

/** An example value built from a schema, to a depth of 6; undefined when there is none. */
export function exampleFromSchema(doc: Obj, schema: unknown, depth = 0): unknown {
  if (!isObj(schema) || depth > MAX_EXAMPLE_DEPTH) return undefined;
  if (schema.example !== undefined) return literal(doc, schema.example);
  if (schema.default !== undefined) return schema.default;
  if (typeof schema.$ref === 'string') return exampleFromSchema(doc, follow(doc, schema.$ref), depth + 1);
  if (Array.isArray(schema.oneOf) && schema.oneOf.length) return exampleFromSchema(doc, schema.oneOf[0], depth + 1);
  if (Array.isArray(schema.anyOf) && schema.anyOf.length) return exampleFromSchema(doc, schema.anyOf[0], depth + 1);
  if (Array.isArray(schema.allOf) && schema.allOf.length) {
    const merged: Obj = {};
    for (const part of schema.allOf) {
      const v = exampleFromSchema(doc, part, depth + 1);
      if (isObj(v)) Object.assign(merged, v);
    }
    return merged;
  }
  if (Array.isArray(schema.enum) && schema.enum.length) return schema.enum[0];
  const type = Array.isArray(schema.type) ? schema.type.find((t: unknown) => t !== 'null') : schema.type;
  switch (type ?? (isObj(schema.properties) ? 'object' : undefined)) {
    case 'object': {
      const out: Obj = {};
      for (const [k, v] of Object.entries(isObj(schema.properties) ? schema.properties : {})) {
        const ex = exampleFromSchema(doc, v, depth + 1);
        if (ex !== undefined) out[k] = ex;
      }
      return out;
    }
    case 'array': {
      const item = exampleFromSchema(doc, schema.items, depth + 1);
      return item === undefined ? [] : [item];
    }
    case 'string':
      if (schema.format === 'date-time') return new Date().toISOString();
      if (schema.format === 'date') return new Date().toISOString().slice(0, 10);
      if (schema.format === 'email') return EXAMPLE_EMAIL;
      return schema.pattern ? 'example' : 'string';
    case 'number':
    case 'integer':
      return 0;
    case 'boolean':
      return false;
    default:
      return undefined;
  }
}

const EMPTY_JSON = '{\n  \n}';
const pretty = (v: unknown) => JSON.stringify(v, null, 2);

/** The first server's URL with its variables at their defaults (else "{scheme}://…" is sent as written). */
function serverUrl(servers: unknown): string | undefined {
  if (!Array.isArray(servers) || !isObj(servers[0]) || typeof servers[0].url !== 'string') return undefined;
  const vars = isObj(servers[0].variables) ? servers[0].variables : {};
  return servers[0].url.replace(/\{([^}]+)\}/g, (whole: string, name: string) =>
    isObj(vars[name]) && vars[name].default !== undefined ? String(vars[name].default) : whole,
  );
}

function baseUrl(doc: Obj): string {
  const server = serverUrl(doc.servers);
  if (server !== undefined) return server;
  if ((doc.swagger === '2.0' || doc.swagger === 2) && typeof doc.host === 'string' && doc.host) {
    const scheme = Array.isArray(doc.schemes) && typeof doc.schemes[0] === 'string' ? doc.schemes[0] : 'https';
    return `${scheme}://${doc.host}${typeof doc.basePath === 'string' ? doc.basePath : ''}`;
  }
  return '';
}

/** An operation's or path's own server on another host goes before the document's. */
function ownBase(base: string, item: Obj, op: Obj): string {
  for (const servers of [op.servers, item.servers]) {
    const url = serverUrl(servers);
    if (url && /^[a-z][a-z0-9+.-]*:\/\//i.test(url)) return url;
  }
  return base;
}

const TEMPLATE = /\{([^}/]+)\}/g;

/** Path templates become ":name" path parameters, so the rows fill them when sending. */
const templatePath = (path: string) => path.replace(TEMPLATE, ':$1');

/** The names of a path's templates, each once, in path order. */
function templateNames(path: string): string[] {
  const names: string[] = [];
  for (const m of path.matchAll(TEMPLATE)) if (!names.includes(m[1]!)) names.push(m[1]!);
  return names;
}

function joinUrl(base: string, path: string): string {
  const p = templatePath(path.startsWith('/') ? path : `/${path}`);
  return base ? base.replace(/\/+$/, '') + p : p;
}

interface Param {
  name: string;
  in: string;
  description?: string;
  value: string;
  schema?: unknown;
}

function parameterValue(doc: Obj, p: Obj): string {
  if (p.example !== undefined) return asText(literal(doc, p.example));
  if (p.default !== undefined) return asText(p.default);
  const fromSchema = exampleFromSchema(doc, p.schema ?? (p.type ? { type: p.type, format: p.format, enum: p.enum } : undefined));
  return fromSchema === undefined ? '' : asText(fromSchema);
}

function mergedParameters(doc: Obj, pathItem: Obj, op: Obj): Param[] {
  const list: Param[] = [];
  const add = (raw: unknown, replace: boolean) => {
    const p = deref(doc, raw);
    if (!p || typeof p.name !== 'string' || typeof p.in !== 'string') return;
    const param: Param = { name: p.name, in: p.in, value: parameterValue(doc, p), schema: p.schema };
    if (typeof p.description === 'string') param.description = p.description;
    const at = list.findIndex((x) => x.name === param.name && x.in === param.in);
    if (at >= 0 && replace) list[at] = param;
    else if (at < 0) list.push(param);
  };
  for (const p of Array.isArray(pathItem.parameters) ? pathItem.parameters : []) add(p, false);
  for (const p of Array.isArray(op.parameters) ? op.parameters : []) add(p, true);
  return list;
}

function chooseMedia(content: Obj): string | undefined {
  const keys = Object.keys(content);
  return keys.find((k) => k === 'application/json') ?? keys.find((k) => /^application\/.*\+json/.test(k)) ?? keys[0];
}

function bodyOf(doc: Obj, op: Obj, params: Param[]): { body: Body; contentType?: string } {
  const rb = deref(doc, op.requestBody);
  if (rb && isObj(rb.content) && Object.keys(rb.content).length) {
    const media = chooseMedia(rb.content)!;
    const m = isObj(rb.content[media]) ? rb.content[media] : {};
    let text: string;
    const firstExample = isObj(m.examples) ? deref(doc, Object.values(m.examples)[0]) : undefined;
    const example = literal(doc, m.example);
    if (example !== undefined) text = typeof example === 'string' ? example : pretty(example);
    else if (firstExample && firstExample.value !== undefined)
      text = typeof firstExample.value === 'string' ? firstExample.value : pretty(firstExample.value);
    else {
      const ex = exampleFromSchema(doc, m.schema);
      text = ex === undefined ? EMPTY_JSON : pretty(ex);
    }
    return { body: { type: 'raw', subType: media.includes('json') ? 'json' : 'text', content: text }, contentType: media };
  }
  const bodyParam = params.find((p) => p.in === 'body');
  if (bodyParam) {
    let text = EMPTY_JSON;
    try {
      const ex = exampleFromSchema(doc, bodyParam.schema);
      if (ex !== undefined) text = pretty(ex);
    } catch {
      text = EMPTY_JSON;
    }
    return { body: { type: 'raw', subType: 'json', content: text }, contentType: 'application/json' };
  }
  return { body: { type: 'none' } };
}

function acceptOf(doc: Obj, op: Obj): string | undefined {
  const types: string[] = [];
  for (const r of Object.values(isObj(op.responses) ? op.responses : {})) {
    const resp = deref(doc, r);
    if (resp && isObj(resp.content)) for (const k of Object.keys(resp.content)) if (!types.includes(k)) types.push(k);
  }
  const list = types.length ? types : Array.isArray(op.produces) ? op.produces : Array.isArray(doc.produces) ? doc.produces : [];
  if (!list.length) return undefined;
  return list.includes('application/json') ? 'application/json' : String(list[0]);
}

function securityOf(doc: Obj, op: Obj): { headers: [string, string][]; query: KeyValue[] } {
  const schemes: Obj = (isObj(doc.components) && isObj(doc.components.securitySchemes) && doc.components.securitySchemes) ||
    (isObj(doc.securityDefinitions) ? doc.securityDefinitions : {});
  const reqs = Array.isArray(op.security) ? op.security : Array.isArray(doc.security) ? doc.security : [];
  const headers: [string, string][] = [];
  const query: KeyValue[] = [];
  const first = reqs.find(isObj);
  for (const name of Object.keys(first ?? {})) {
    const s = deref(doc, schemes[name]);
    if (!s) continue;
    const scheme = typeof s.scheme === 'string' ? s.scheme.toLowerCase() : '';
    if ((s.type === 'http' && scheme === 'bearer') || s.type === 'oauth2') headers.push(['Authorization', 'Bearer <token>']);
    else if ((s.type === 'http' && scheme === 'basic') || s.type === 'basic') headers.push(['Authorization', 'Basic <credentials>']);
    else if (s.type === 'apiKey') {
      const key = typeof s.name === 'string' && s.name ? s.name : name;
      const value = `<${name}-value>`;
      if (s.in === 'header') headers.push([key, value]);
      else if (s.in === 'query') query.push(row(key, value));
      else if (s.in === 'cookie') headers.push(['Cookie', `${key}=${value}`]);
    }
  }
  return { headers, query };
}

function requestName(opts: OpenApiOptions, op: Obj, method: string, path: string, url: string): string {
  const fallback =
    (typeof op.summary === 'string' && op.summary) ||
    (typeof op.operationId === 'string' && op.operationId) ||
    (typeof op.description === 'string' && op.description) ||
    url ||
    path ||
    `${method} ${url}`;
  return opts.requestNaming === 'fallback' ? fallback : path || url || fallback;
}

export function importOpenApi(text: string, options: OpenApiOptions = DEFAULT_OPENAPI_OPTIONS): Collection {
  const doc = readDocument(text);
  if (!isObj(doc) || (doc.openapi === undefined && doc.swagger === undefined)) throw new Error('Not a valid openapi/Swagger document');
  const info = isObj(doc.info) ? doc.info : {};
  const base = baseUrl(doc);
  const top: Request[] = [];
  const folders: Folder[] = [];
  const folderFor = (name: string) => {
    let f = folders.find((x) => x.name === name);
    if (!f) folders.push((f = { id: newId(), name, folders: [], requests: [] }));
    return f;
  };

  for (const [path, rawItem] of Object.entries(isObj(doc.paths) ? doc.paths : {})) {
    const item = deref(doc, rawItem);
    if (!item) continue;
    for (const m of OPERATIONS) {
      const op = item[m];
      if (!isObj(op)) continue;
      const method = normaliseMethod(m);
      const url = joinUrl(ownBase(base, item, op), path);
      const params = mergedParameters(doc, item, op);
      const query: KeyValue[] = [];
      const pathParams: KeyValue[] = [];
      const paramHeaders: [string, string][] = [];
      const cookies: string[] = [];
      for (const p of params) {
        const extra = p.description ? { description: p.description } : {};
        if (p.in === 'query') query.push(row(p.name, p.value, extra));
        else if (p.in === 'path') pathParams.push(row(p.name, p.value, extra));
        else if (p.in === 'header') paramHeaders.push([p.name, p.value]);
        else if (p.in === 'cookie') cookies.push(`${p.name}=${p.value}`);
      }
      // Every template of the path gets its row, declared or not: the editor's rows cannot be added by hand.
      for (const name of templateNames(path)) if (!pathParams.some((r) => r.key === name)) pathParams.push(row(name, ''));
      // Several cookie parameters share one header rather than replacing each other.
      if (cookies.length) paramHeaders.push(['Cookie', cookies.join('; ')]);
      const { body, contentType } = bodyOf(doc, op, params);
      const accept = acceptOf(doc, op);
      const security = securityOf(doc, op);

      const merged = new Map<string, string>();
      const put = ([k, v]: [string, string]) => merged.set(k.toLowerCase(), v);
      if (contentType) put(['Content-Type', contentType]);
      if (accept) put(['Accept', accept]);
      paramHeaders.forEach(put);
      security.headers.forEach(put);

      const request: Request = {
        id: newId(),
        name: requestName(options, op, method, path, url),
        method,
        url,
        params: [...query, ...security.query],
        headers: [...merged].map(([k, v]) => row(k, v)),
        body,
      };
      if (pathParams.length) request.pathParams = pathParams;

      let target: Request[] = top;
      if (options.folderOrganization === 'tags' && Array.isArray(op.tags) && typeof op.tags[0] === 'string') target = folderFor(op.tags[0]).requests;
      else if (options.folderOrganization === 'paths') {
        const seg = path.split('/').find((s) => s !== '');
        if (seg) target = folderFor(seg).requests;
      }
      target.push(request);
    }
  }

  return {
    id: newId(),
    name: typeof info.title === 'string' && info.title ? info.title : `OpenAPI Import - ${localTime()}`,
    description: typeof info.description === 'string' ? info.description : '',
    workspaceId: '',
    requests: top,
    folders,
  };
}
