// Schemas of GraphQL endpoints: by introspection, from pasted SDL or from an SDL file, with one
// five-minute cache for the page.
import { buildClientSchema, buildSchema, type GraphQLSchema, type IntrospectionQuery } from 'graphql';
import { redactHeaders } from '../../request/console/redaction';

export interface RedactionSettings {
  redactSensitiveHeaders?: boolean;
  redactMode?: string;
}
import { INTROSPECTION_QUERY } from './introspection';
import { sdlCacheKey } from './schemaKey';

export const SCHEMA_CACHE_MS = 300_000;

export type SchemaSource = 'introspection' | 'sdl-text' | 'sdl-url';

export interface SchemaCacheEntry {
  schema: GraphQLSchema;
  fetchedAt: number;
  source: SchemaSource;
}

/** The browser console's grouping calls, so tests can watch what is written there. */
export interface GroupConsole {
  group(label: string): void;
  log(...values: unknown[]): void;
  groupEnd(): void;
}

export interface SchemaServiceDeps {
  sendRequest(payload: unknown): Promise<unknown>;
  now(): number;
  sslVerificationEnabled(): boolean;
  redaction(): RedactionSettings;
  console: GroupConsole;
  subtle?: SubtleCrypto | null;
}

interface EngineResult {
  ok?: boolean;
  error?: unknown;
  status?: number;
  headers?: Record<string, string | string[]>;
  body?: unknown;
}

function decodeBase64Utf8(data: string): string {
  const bin = atob(data);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return new TextDecoder().decode(bytes);
}

/** The body as text: a text body as it is, a base64 body decoded, anything else as JSON text. */
export function bodyText(body: unknown): string {
  if (typeof body === 'string') return body;
  if (body === null || body === undefined) return '';
  const b = body as { type?: unknown; data?: unknown };
  if (b.type === 'base64' && typeof b.data === 'string') {
    try {
      return decodeBase64Utf8(b.data);
    } catch {
      return '';
    }
  }
  return JSON.stringify(body);
}

/** The message of an engine failure (status 0 or `ok` false), or null when the call got an answer. */
function failureMessage(r: EngineResult | null | undefined, fallback: string): string | null {
  if (!r || typeof r !== 'object') return fallback;
  if (r.ok !== false && r.status !== 0) return null;
  const fromBody = (r.body as { message?: unknown } | undefined)?.message;
  if (typeof fromBody === 'string' && fromBody) return fromBody;
  if (typeof r.error === 'string' && r.error) return r.error;
  return fallback;
}

const errorText = (err: unknown, fallback: string) =>
  err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : fallback;

export class GraphQLSchemaService {
  private cache = new Map<string, SchemaCacheEntry>();
  private listeners = new Set<() => void>();

  constructor(private deps: SchemaServiceDeps) {}

  /** Called after every change of the cache. */
  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private changed() {
    for (const l of [...this.listeners]) l();
  }

  private put(key: string, schema: GraphQLSchema, source: SchemaSource) {
    this.cache.set(key, { schema, source, fetchedAt: this.deps.now() });
  }

  /** The entry of a key; one older than five minutes is dropped on the way. */
  getEntry(key: string): SchemaCacheEntry | undefined {
    const e = this.cache.get(key);
    if (!e) return undefined;
    if (this.deps.now() - e.fetchedAt > SCHEMA_CACHE_MS) {
      this.cache.delete(key);
      return undefined;
    }
    return e;
  }

  getFromCache(key: string): GraphQLSchema | null {
    return this.getEntry(key)?.schema ?? null;
  }

  /** Puts an entry back as it was (a failed refresh keeps the schema in use). */
  restore(key: string, entry: SchemaCacheEntry): void {
    this.cache.set(key, entry);
    this.changed();
  }

  invalidate(key: string): void {
    if (this.cache.delete(key)) this.changed();
  }

  clearAll(): void {
    this.cache.clear();
    this.changed();
  }

  async introspect(url: string, headers: Record<string, string> = {}): Promise<GraphQLSchema> {
    const cached = this.getFromCache(url);
    if (cached) return cached;
    const body = JSON.stringify({ query: INTROSPECTION_QUERY });
    const sentHeaders: Record<string, string> = { 'Content-Type': 'application/json', Accept: 'application/json', ...headers };
    const payload = {
      method: 'POST',
      url,
      headers: sentHeaders,
      body,
      requestId: 'introspect-' + this.deps.now(),
      followRedirects: true,
      maxRedirects: 5,
      sslVerificationEnabled: this.deps.sslVerificationEnabled(),
    };
    const c = this.deps.console;
    const redaction = this.deps.redaction();
    c.group('[GraphQL Introspection] outgoing request');
    c.log('URL:', url);
    c.log('Headers:', redactHeaders(sentHeaders, redaction));
    c.log('Body:', body.slice(0, 200));
    c.groupEnd();

    let result: EngineResult | null;
    try {
      result = (await this.deps.sendRequest(payload)) as EngineResult | null;
    } catch (err) {
      throw new Error(errorText(err, 'Network error during introspection'));
    }
    const text = result && typeof result === 'object' ? bodyText(result.body) : '';
    c.group('[GraphQL Introspection] response');
    c.log('Status:', result?.status);
    c.log('Headers:', redactHeaders(result?.headers ?? {}, redaction));
    c.log('Body:', text.slice(0, 500));
    c.groupEnd();

    const failure = failureMessage(result, 'Network error during introspection');
    if (failure !== null) throw new Error(failure);
    const status = Number(result!.status);
    if (!(status >= 200 && status <= 299)) throw new Error(`Introspection failed with HTTP ${status}: ${text.slice(0, 200)}`);
    let parsed: { data?: unknown; errors?: { message?: unknown }[] };
    try {
      parsed = JSON.parse(text);
    } catch {
      throw new Error('Introspection response is not valid JSON');
    }
    if (!parsed || typeof parsed !== 'object' || !parsed.data) {
      const first = Array.isArray(parsed?.errors) ? parsed.errors[0]?.message : undefined;
      throw new Error(typeof first === 'string' && first ? first : 'Introspection response missing data');
    }
    const schema = buildClientSchema(parsed.data as IntrospectionQuery);
    this.put(url, schema, 'introspection');
    this.changed();
    return schema;
  }

  /** Builds pasted SDL; also stored under the endpoint's URL when one is given. */
  async fromSDL(text: string, endpointUrl?: string): Promise<GraphQLSchema> {
    const schema = buildSchema(text);
    this.put(await sdlCacheKey(text, this.deps.subtle), schema, 'sdl-text');
    if (endpointUrl) this.put(endpointUrl, schema, 'sdl-text');
    this.changed();
    return schema;
  }

  async fromSDLUrl(url: string, headers: Record<string, string> = {}, endpointUrl?: string): Promise<GraphQLSchema> {
    const payload = {
      method: 'GET',
      url,
      headers: { ...headers },
      body: null,
      requestId: 'sdl-url-' + this.deps.now(),
      followRedirects: true,
      maxRedirects: 5,
      sslVerificationEnabled: this.deps.sslVerificationEnabled(),
    };
    let result: EngineResult | null;
    try {
      result = (await this.deps.sendRequest(payload)) as EngineResult | null;
    } catch (err) {
      throw new Error(errorText(err, 'Network error fetching SDL'));
    }
    const failure = failureMessage(result, 'Network error fetching SDL');
    if (failure !== null) throw new Error(failure);
    const text = bodyText(result!.body);
    const status = Number(result!.status);
    // An error page is no schema: say so rather than report a syntax error in it.
    if (!(status >= 200 && status <= 299)) throw new Error(`SDL fetch failed with HTTP ${status}: ${text.slice(0, 200)}`);
    const schema = buildSchema(text);
    this.put(url, schema, 'sdl-url');
    if (endpointUrl) this.put(endpointUrl, schema, 'sdl-url');
    this.changed();
    return schema;
  }
}
