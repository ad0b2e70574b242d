// Secrets never reach the sync folder: copies of the records get the placeholder in their place.
import type { Auth, Environment, Folder, KeyValue, Request, Variable } from '../../model/types';

export const SECRET_PLACEHOLDER = '{{env.SECRET_REDACTED}}';

const SECRET_HEADERS = new Set([
  'authorization',
  'proxy-authorization',
  'x-api-key',
  'x-auth-token',
  'x-access-token',
  'x-secret-key',
  'cookie',
  'set-cookie',
  'x-csrf-token',
  'x-amz-security-token',
]);
const SECRET_PARAMS = new Set(['api_key', 'apikey', 'access_token', 'token', 'secret', 'client_secret', 'password', 'passwd', 'auth']);

export function isSecretHeader(name: string): boolean {
  const n = (name ?? '').trim().toLowerCase();
  if (SECRET_HEADERS.has(n)) return true;
  return n.startsWith('x-') && /token|key|secret/.test(n.slice(2));
}
export const isSecretParam = (key: string) => SECRET_PARAMS.has((key ?? '').trim().toLowerCase());

/** A value that is a whole variable reference is not a secret itself. */
export const isWholeReference = (value: unknown) => typeof value === 'string' && /^\{\{[^]*\}\}$/.test(value.trim());

const hide = (value: unknown) => (isWholeReference(value) ? value : SECRET_PLACEHOLDER);

function redactPairs(pairs: KeyValue[] | undefined, secret: (k: string) => boolean): KeyValue[] | undefined {
  if (!Array.isArray(pairs)) return pairs;
  return pairs.map((p) => (secret(p.key) && p.value !== undefined ? { ...p, value: hide(p.value) as string } : p));
}

function redactHeaderMap(headers: unknown): unknown {
  if (Array.isArray(headers)) return redactPairs(headers as KeyValue[], isSecretHeader);
  if (!headers || typeof headers !== 'object') return headers;
  return Object.fromEntries(Object.entries(headers as Record<string, unknown>).map(([k, v]) => [k, isSecretHeader(k) ? hide(v) : v]));
}

/** Listed query keys inside a URL's own text. */
export function redactUrl(url: string | undefined): string | undefined {
  if (typeof url !== 'string') return url;
  const q = url.indexOf('?');
  if (q < 0) return url;
  const hashAt = url.indexOf('#', q);
  const end = hashAt < 0 ? url.length : hashAt;
  const query = url
    .slice(q + 1, end)
    .split('&')
    .map((part) => {
      const eq = part.indexOf('=');
      if (eq < 0) return part;
      const key = part.slice(0, eq);
      let decoded = key;
      try {
        decoded = decodeURIComponent(key);
      } catch {
        /* keep the raw key */
      }
      const value = part.slice(eq + 1);
      return isSecretParam(decoded) && !isWholeReference(value) && value !== '' ? `${key}=${SECRET_PLACEHOLDER}` : part;
    })
    .join('&');
  return url.slice(0, q + 1) + query + url.slice(end);
}

export function redactAuth(auth: Auth | undefined): Auth | undefined {
  if (!auth || typeof auth !== 'object') return auth;
  const out: Auth = { ...auth };
  if (out.basic) out.basic = { ...out.basic, password: SECRET_PLACEHOLDER };
  if (out.bearer) out.bearer = { token: SECRET_PLACEHOLDER };
  if (out.apikey) out.apikey = { ...out.apikey, value: SECRET_PLACEHOLDER };
  if (out.oauth1) out.oauth1 = { ...out.oauth1, consumerSecret: SECRET_PLACEHOLDER, tokenSecret: SECRET_PLACEHOLDER };
  if (out.oauth2) out.oauth2 = { ...out.oauth2, accessToken: SECRET_PLACEHOLDER };
  if (out.oauth2Config) {
    const c = { ...out.oauth2Config };
    for (const k of ['clientSecret', 'accessToken', 'refreshToken', 'password'] as const) if (c[k]) c[k] = SECRET_PLACEHOLDER;
    out.oauth2Config = c;
  }
  return out;
}

export function redactVariables(vars: Variable[] | undefined): Variable[] | undefined {
  if (!Array.isArray(vars)) return vars;
  return vars.map((v) => {
    if (v.type !== 'secret') return v;
    const out = { ...v };
    if (out.value) out.value = SECRET_PLACEHOLDER;
    if (out.initialValue) out.initialValue = SECRET_PLACEHOLDER;
    return out;
  });
}

export function redactRequest(r: Request): Request {
  const out: Request = { ...r, url: redactUrl(r.url) ?? r.url, params: redactPairs(r.params, isSecretParam) ?? r.params, headers: redactPairs(r.headers, isSecretHeader) ?? r.headers };
  if (r.auth) out.auth = redactAuth(r.auth);
  if (Array.isArray(r.examples)) {
    out.examples = r.examples.map((ex) => ({
      ...ex,
      request: ex.request
        ? { ...ex.request, url: redactUrl(ex.request.url) ?? ex.request.url, headers: redactHeaderMap(ex.request.headers) as KeyValue[], params: redactPairs(ex.request.params, isSecretParam) ?? ex.request.params }
        : ex.request,
      response: ex.response ? { ...ex.response, headers: redactHeaderMap(ex.response.headers) as Record<string, string> } : ex.response,
    }));
  }
  return out;
}

export function redactFolder(f: Folder): Folder {
  return { ...f, requests: (f.requests ?? []).map(redactRequest), folders: (f.folders ?? []).map(redactFolder) };
}

export function redactEnvironment(e: Environment): Environment {
  return { ...e, variables: redactVariables(e.variables) ?? [] };
}
