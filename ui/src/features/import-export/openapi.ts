// An OpenAPI description generated from a collection: 3.1.0, 3.0.3 or Swagger 2.0.
import { stringify as toYaml } from 'yaml';
import type { Auth, Body, Collection, KeyValue, Request } from '../../model/types';
import { walkCollection } from '../../model/tree';

export type SpecVersion = '3.1' | '3.0' | '2.0';
export type SpecFormat = 'yaml' | 'json';

type Json = Record<string, unknown>;

const SKIPPED_HEADERS = new Set(['content-type', 'accept', 'authorization', 'content-length', 'host', 'user-agent', 'connection']);
const MAX_SCHEMA_DEPTH = 4;

/** protocol//host of a request URL, or null (a URL starting with a single "/" has none). */
export function originOf(url: string): string | null {
  if (url.startsWith('/') && !url.startsWith('//')) return null;
  let text = url.replace(/\{\{[^}]*\}\}/g, 'PLACEHOLDER');
  if (!/^(http|\/\/)/i.test(text)) text = `https://${text}`;
  else if (text.startsWith('//')) text = `https:${text}`;
  try {
    const u = new URL(text);
    return u.host ? `${u.protocol}//${u.host}` : null;
  } catch {
    return null;
  }
}

/** The origin met most often; the first met wins a tie. */
export function baseUrlOf(urls: string[]): string | null {
  const counts = new Map<string, number>();
  for (const u of urls) {
    const o = originOf(u);
    if (o) counts.set(o, (counts.get(o) ?? 0) + 1);
  }
  let best: string | null = null;
  let most = 0;
  for (const [o, n] of counts) if (n > most) (best = o), (most = n);
  return best;
}

/** A path may name one placeholder once only: repeats become "{name_2}", "{name_3}"… */
function uniquePlaceholders(path: string): string {
  const seen = new Map<string, number>();
  return path.replace(/\{([^}]+)\}/g, (whole, name: string) => {
    const n = (seen.get(name) ?? 0) + 1;
    seen.set(name, n);
    return n === 1 ? whole : `{${name}_${n}}`;
  });
}

/** The path of an operation and, for a request on another real host, that host as its own server. */
export function operationPath(url: string, base: string | null): { path: string; server?: string } {
  const beforeQuery = url.split('?')[0];
  let path: string;
  let server: string | undefined;
  const own = originOf(url);
  if (base && beforeQuery.startsWith(base)) {
    path = beforeQuery.slice(base.length);
  } else if (own && own !== base && /^(https?:)?\/\//i.test(url) && !url.includes('{{')) {
    path = new URL(beforeQuery.startsWith('//') ? `https:${beforeQuery}` : beforeQuery).pathname;
    server = own;
  } else {
    path = beforeQuery;
  }
  if (!path) path = '/';
  if (!path.startsWith('/')) path = `/${path}`;
  path = path.replace(/\{\{\s*([^}]*?)\s*\}\}/g, '{$1}').replace(/(^|\/):([A-Za-z_][A-Za-z0-9_]*)(?=\/|$)/g, '$1{$2}');
  path = uniquePlaceholders(path);
  return server ? { path, server } : { path };
}

export function inferSchema(value: unknown, version: SpecVersion, depth = 0): Json {
  if (depth >= MAX_SCHEMA_DEPTH) return {};
  if (value === null) return version === '3.1' ? { type: 'null' } : version === '2.0' ? { 'x-nullable': true } : { nullable: true };
  if (Array.isArray(value)) return { type: 'array', items: value.length ? inferSchema(value[0], version, depth + 1) : {} };
  switch (typeof value) {
    case 'object': {
      const properties: Json = {};
      for (const [k, v] of Object.entries(value as Json)) properties[k] = inferSchema(v, version, depth + 1);
      return { type: 'object', properties };
    }
    case 'string':
      return { type: 'string', example: value };
    case 'number':
      return { type: Number.isInteger(value) ? 'integer' : 'number', example: value };
    case 'boolean':
      return { type: 'boolean', example: value };
    default:
      return {};
  }
}

const RAW_MEDIA: Record<string, string> = { json: 'application/json', xml: 'application/xml', html: 'text/html' };

function pairsSchema(pairs: KeyValue[]): Json {
  const properties: Json = {};
  for (const p of pairs) if (p.enabled !== false && p.key) properties[p.key] = { type: 'string', example: p.value };
  return { type: 'object', properties };
}

/** Whether a JSON value holds an object with a "$ref" text member, at any depth. */
function holdsReference(value: unknown, depth = 0): boolean {
  if (!value || typeof value !== 'object') return false;
  if (depth > 64) return true; // too deep to look through: left out all the same
  if (Array.isArray(value)) return value.some((v) => holdsReference(v, depth + 1));
  const o = value as Record<string, unknown>;
  return typeof o.$ref === 'string' || Object.values(o).some((v) => holdsReference(v, depth + 1));
}

/** media type → schema (and example), in the order a body gives them. */
function bodyContent(body: Body | undefined, version: SpecVersion): Record<string, Json> | null {
  if (!body) return null;
  switch (body.type) {
    case 'raw': {
      const media = RAW_MEDIA[body.subType] ?? 'text/plain';
      if (body.subType === 'json') {
        try {
          const value = JSON.parse(body.content);
          const content: Json = { schema: inferSchema(value, version) };
          // Readers follow any "$ref" text, even inside an example: such a body is described by its schema only.
          if (!holdsReference(value)) content.example = value;
          return { [media]: content };
        } catch {
          return { [media]: { schema: { type: 'string' }, example: body.content } };
        }
      }
      return { [media]: { schema: { type: 'string' } } };
    }
    case 'form-data':
      return { 'multipart/form-data': { schema: pairsSchema(body.pairs) } };
    case 'x-www-form-urlencoded':
      return { 'application/x-www-form-urlencoded': { schema: pairsSchema(body.pairs) } };
    case 'graphql': {
      const properties: Json = { query: { type: 'string', example: body.query }, variables: { type: 'object' } };
      if (body.operationName) properties.operationName = { type: 'string', example: body.operationName };
      return { 'application/json': { schema: { type: 'object', properties } } };
    }
    case 'binary':
      return { 'application/octet-stream': { schema: { type: 'string', format: 'binary' } } };
    default:
      return null;
  }
}

interface Scheme {
  name: string;
  v3: Json;
  v2: Json;
}

function schemeOf(auth: Auth | undefined, headers: KeyValue[]): Scheme | null {
  const bearer: Scheme = {
    name: 'bearerAuth',
    v3: { type: 'http', scheme: 'bearer' },
    v2: { type: 'apiKey', in: 'header', name: 'Authorization' },
  };
  const basic: Scheme = { name: 'basicAuth', v3: { type: 'http', scheme: 'basic' }, v2: { type: 'basic' } };
  switch (auth?.type) {
    case 'bearer':
      return bearer;
    case 'basic':
      return basic;
    case 'apikey': {
      const where = auth.apikey?.addTo === 'header' ? 'header' : 'query';
      const def = { type: 'apiKey', in: where, name: auth.apikey?.key || 'X-API-Key' };
      return { name: 'apiKeyAuth', v3: def, v2: def };
    }
    case 'oauth2': {
      const tokenUrl = String(auth.oauth2Config?.tokenUrl ?? '');
      return {
        name: 'oauth2Auth',
        v3: { type: 'oauth2', flows: { clientCredentials: { tokenUrl, scopes: {} } } },
        v2: { type: 'oauth2', flow: 'application', tokenUrl, scopes: {} },
      };
    }
    case undefined:
    case 'none':
    case 'inherit': {
      const h = headers.find((x) => x.enabled !== false && x.key.toLowerCase() === 'authorization');
      if (h?.value.startsWith('Bearer ')) return bearer;
      if (h?.value.startsWith('Basic ')) return basic;
      return null;
    }
    default:
      return null;
  }
}

/** The request name as an identifier, else method and path. */
export function operationIdOf(name: string | undefined, method: string, path: string): string {
  const id = (name ?? '')
    .trim()
    .replace(/[^A-Za-z0-9 _-]/g, '')
    .replace(/\s+/g, '_')
    .replace(/^_+|_+$/g, '');
  if (id) return id;
  const segments = path
    .split('/')
    .filter(Boolean)
    .map((s) => s.replace(/[{}]/g, ''));
  return `${method.toLowerCase()}_${segments.length ? segments.join('_') : 'root'}`;
}

function parameters(path: string, req: Request, version: SpecVersion): Json[] {
  const out: Json[] = [];
  const typed = (p: Json, example?: string): Json =>
    version === '2.0'
      ? { ...p, type: 'string' }
      : { ...p, schema: example ? { type: 'string', example } : { type: 'string' } };
  const seen = new Set<string>();
  for (const m of path.matchAll(/\{([^}]+)\}/g)) {
    if (seen.has(m[1])) continue;
    seen.add(m[1]);
    out.push(typed({ name: m[1], in: 'path', required: true }));
  }
  for (const q of req.params ?? [])
    if (q.enabled !== false && q.key) out.push(typed({ name: q.key, in: 'query', required: false }, q.value || undefined));
  for (const h of req.headers ?? [])
    if (h.enabled !== false && h.key && !SKIPPED_HEADERS.has(h.key.toLowerCase()))
      out.push(typed({ name: h.key, in: 'header', required: false }, h.value || undefined));
  return out;
}

/** The description document of a collection, built once. */
export function generateOpenApi(collection: Collection, specName: string, version: SpecVersion): Json {
  const walked = Array.from(walkCollection(collection)).filter((w) => w.request.url);
  const base = baseUrlOf(walked.map((w) => w.request.url));
  const paths: Record<string, Json> = {};
  const tags: string[] = [];
  const schemes = new Map<string, Scheme>();
  const ids = new Map<string, number>();

  for (const { request: req, folderPath } of walked) {
    const { path, server } = operationPath(req.url, base);
    const method = (req.method || 'GET').toLowerCase();
    const op: Json = { summary: req.name || `${method.toUpperCase()} ${path}` };
    const baseId = operationIdOf(req.name, method, path);
    const n = (ids.get(baseId) ?? 0) + 1;
    ids.set(baseId, n);
    op.operationId = n === 1 ? baseId : `${baseId}_${n}`;
    if (folderPath.length) {
      const tag = folderPath.join('/');
      if (!tags.includes(tag)) tags.push(tag);
      op.tags = [tag];
    }
    const params = parameters(path, req, version);
    const content = bodyContent(req.body, version);
    if (version === '2.0') {
      if (content) {
        op.consumes = Object.keys(content);
        params.push({ in: 'body', name: 'body', required: false, schema: Object.values(content)[0].schema ?? {} });
      }
      op.produces = ['application/json'];
    }
    if (params.length) op.parameters = params;
    if (content && version !== '2.0') op.requestBody = { content };
    op.responses = { '200': { description: 'Successful response' } };
    const scheme = schemeOf(req.auth, req.headers ?? []);
    if (scheme) {
      schemes.set(scheme.name, scheme);
      op.security = [{ [scheme.name]: [] }];
    }
    const item = (paths[path] ??= {});
    item[method] = op;
    if (server && version !== '2.0') item.servers = [{ url: server }];
  }

  const info: Json = { title: specName || 'Exported API', version: '1.0.0' };
  if (collection.description) info.description = collection.description;
  const tagList = tags.map((name) => ({ name }));

  if (version === '2.0') {
    const doc: Json = { swagger: '2.0', info };
    if (base) {
      const withScheme = base.startsWith('http') ? base : `https://${base}`;
      try {
        const u = new URL(withScheme);
        doc.host = u.host;
        doc.basePath = u.pathname || '/';
        doc.schemes = [u.protocol.replace(':', '')];
      } catch {
        doc.host = base;
        doc.basePath = '/';
      }
    }
    if (tagList.length) doc.tags = tagList;
    doc.paths = paths;
    if (schemes.size) doc.securityDefinitions = Object.fromEntries([...schemes.values()].map((s) => [s.name, s.v2]));
    return doc;
  }
  const doc: Json = { openapi: version === '3.1' ? '3.1.0' : '3.0.3', info };
  if (base) doc.servers = [{ url: base }];
  if (tagList.length) doc.tags = tagList;
  doc.paths = paths;
  if (schemes.size) doc.components = { securitySchemes: Object.fromEntries([...schemes.values()].map((s) => [s.name, s.v3])) };
  return doc;
}

export function serialiseSpec(doc: Json, format: SpecFormat): string {
  // The document holds no shared objects, so the alias search finds nothing: skip it (same text, faster).
  return format === 'json' ? JSON.stringify(doc, null, 2) : toYaml(doc, { aliasDuplicateObjects: false });
}
