// Variable references in request fields: {{name}}, {{$generator}}, {{vault:name}}.
// A resolver is built per resolution and keeps nothing between calls.
import type { Environment, Variable } from '../../model/types';
import { generateDynamicValue } from './dynamicValues';
import type { Random } from './random';
export { extractPathParams } from '../../model/urlParams';

/** Most characters one field may gain through substitution; past it the send fails. */
export const MAX_EXPANSION_CHARS = 16 * 1024 * 1024;
export const EXPANSION_LIMIT_MESSAGE = 'Variable expansion exceeds 16 MiB';
const MAX_DEPTH = 3;

export class VariableExpansionError extends Error {
  constructor() {
    super(EXPANSION_LIMIT_MESSAGE);
    this.name = 'VariableExpansionError';
  }
}

type Rows = readonly Pick<Variable, 'key' | 'value' | 'enabled'>[] | null | undefined;
type Scope = Rows | Record<string, unknown>;

export interface ResolveOptions {
  /** Rows (enabled only) or a plain object (every entry); the caller passes the store's global rows. */
  globalVariables?: Scope;
  dataVariables?: Record<string, unknown> | null;
  localVariables?: Record<string, unknown> | null;
  /** False switches the {{$name}} generators off. */
  resolveDynamic?: boolean;
  /** Where generators and form boundaries draw from; the platform's source when not given. */
  random?: Random;
  /**
   * Hook for the vault: the value of {{vault:name}} for a request sent to `targetUrl`, or undefined to
   * leave the reference as written. The host check belongs to the hook, on the URL actually sent.
   */
  vaultLookup?: (secretName: string, targetUrl: string) => string | undefined;
  /** The URL the request goes to, handed to `vaultLookup` (composition sets it). */
  targetUrl?: string;
}

export interface VariableMap {
  replaceIn(text: string | null | undefined): string;
  resolveValue(name: string): string | undefined;
  snapshot(): Record<string, string>;
}

const str = (v: unknown) => (v === undefined || v === null ? '' : String(v));

function addScope(map: Map<string, string>, scope: Scope, rowsOnlyEnabled: boolean): void {
  if (!scope) return;
  if (Array.isArray(scope)) {
    for (const row of scope as Rows & unknown[]) {
      if (!row || (rowsOnlyEnabled && row.enabled === false)) continue;
      map.set(str(row.key), str(row.value));
    }
    return;
  }
  for (const [k, v] of Object.entries(scope as Record<string, unknown>)) map.set(k, str(v));
}

const REFERENCE = /\{\{([^}]+)\}\}/g;

/** A resolver over an already flattened map (later scopes already applied). */
export function variableMapFrom(
  values: Map<string, string>,
  resolveDynamic = true,
  vault?: (secretName: string) => string | undefined,
  random?: Random,
): VariableMap {
  const inProgress = new Set<string>();
  // Within one text, a value expanded twice under the same chain gives the same result unless a
  // generator ran; reusing it keeps repeated references (and reference bombs) cheap.
  let memo = new Map<string, string>();
  let generated = 0;

  // Expands the references inside a value taken from the map; nested output is bounded on its own.
  const expand = (value: string, depth: number): string => {
    const parts: string[] = [];
    let size = 0;
    let last = 0;
    for (const m of value.matchAll(REFERENCE)) {
      const at = m.index!;
      if (at > last) {
        parts.push(value.slice(last, at));
        size += at - last;
      }
      const got = lookup(m[1].trim(), depth);
      const piece = got ?? m[0];
      parts.push(piece);
      size += piece.length;
      if (size > MAX_EXPANSION_CHARS) throw new VariableExpansionError();
      last = at + m[0].length;
    }
    if (last < value.length) parts.push(value.slice(last));
    return parts.join('');
  };

  const lookup = (name: string, depth: number): string | undefined => {
    if (name === '') return undefined;
    const value = values.get(name);
    if (value === undefined) {
      if (resolveDynamic && name.startsWith('$')) {
        generated++;
        return generateDynamicValue(name.slice(1), random);
      }
      if (vault && name.startsWith('vault:')) return vault(name.slice(6).trim());
      return undefined;
    }
    if (!value.includes('{{') || inProgress.has(name) || depth >= MAX_DEPTH) return value;
    const key = `${depth}\u0000${[...inProgress].join('\u0001')}\u0000${name}`;
    const known = memo.get(key);
    if (known !== undefined) return known;
    const before = generated;
    inProgress.add(name);
    try {
      const out = expand(value, depth + 1);
      if (generated === before) memo.set(key, out);
      return out;
    } finally {
      inProgress.delete(name);
    }
  };

  return {
    replaceIn(text) {
      if (text === null || text === undefined) return '';
      const s = String(text);
      if (!s.includes('{{')) return s;
      memo = new Map();
      const parts: string[] = [];
      let added = 0;
      let last = 0;
      for (const m of s.matchAll(REFERENCE)) {
        const at = m.index!;
        if (at > last) parts.push(s.slice(last, at));
        const got = lookup(m[1].trim(), 0);
        if (got === undefined) parts.push(m[0]);
        else {
          parts.push(got);
          added += got.length;
          if (added > MAX_EXPANSION_CHARS) throw new VariableExpansionError();
        }
        last = at + m[0].length;
      }
      if (last < s.length) parts.push(s.slice(last));
      return parts.join('');
    },
    resolveValue: (name) => values.get(name),
    snapshot: () => Object.fromEntries(values),
  };
}

/** Flattens global, collection, environment, data and local scopes (later ones win) into one resolver. */
export function createVariableMap(
  environment: Pick<Environment, 'variables'> | null | undefined,
  collectionVariables: Rows,
  options: ResolveOptions = {},
): VariableMap {
  const map = new Map<string, string>();
  addScope(map, options.globalVariables, true);
  addScope(map, collectionVariables, true);
  addScope(map, environment?.variables, true);
  addScope(map, options.dataVariables, false);
  addScope(map, options.localVariables, false);
  const { vaultLookup, targetUrl } = options;
  const vault = vaultLookup ? (secret: string) => vaultLookup(secret, targetUrl ?? '') : undefined;
  return variableMapFrom(map, options.resolveDynamic !== false, vault, options.random);
}

/** Resolves every reference of `text` against the scopes; unresolved references stay as written. */
export function resolveVariables(
  text: string | null | undefined,
  environment: Pick<Environment, 'variables'> | null | undefined,
  collectionVariables: Rows,
  options: ResolveOptions = {},
): string {
  if (text === null || text === undefined) return '';
  if (!String(text).includes('{{')) return String(text);
  return createVariableMap(environment, collectionVariables, options).replaceIn(text);
}

export type VariableSource = 'global' | 'collection' | 'environment';

export interface AvailableVariable {
  key: string;
  value: string;
  source: VariableSource;
  type: 'default' | 'secret';
  description?: string;
}

/** Entries for completion and hover: enabled global, collection, then environment rows; later keys replace earlier. */
export function listAvailableVariables(
  environment: Pick<Environment, 'variables'> | null | undefined,
  collectionVariables: readonly Variable[] | null | undefined,
  globalVariables: readonly Variable[] | null | undefined = [],
): AvailableVariable[] {
  const byKey = new Map<string, AvailableVariable>();
  const add = (rows: readonly Variable[] | null | undefined, source: VariableSource) => {
    for (const r of rows ?? []) {
      if (!r || r.enabled === false) continue;
      byKey.delete(r.key);
      byKey.set(r.key, {
        key: str(r.key),
        value: str(r.value),
        source,
        type: r.type === 'secret' ? 'secret' : 'default',
        ...(r.description !== undefined ? { description: r.description } : {}),
      });
    }
  };
  add(globalVariables, 'global');
  add(collectionVariables, 'collection');
  add(environment?.variables, 'environment');
  return [...byKey.values()];
}
