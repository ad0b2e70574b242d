// Logic of the variable editing aids: how a reference is coloured, what the completion lists hold,
// how a pick is inserted, and which references a request uses. No DOM here.
import type { Environment, KeyValue, Request, Variable } from '../../model/types';
import { DYNAMIC_VARIABLES } from '../../request/variables/dynamicValues';
import type { AvailableVariable } from '../../request/variables/resolver';

export const REFERENCE_PATTERN = /\{\{([^}]+)\}\}/g;
export const MASK = '••••';

export type ReferenceKind = 'dynamic' | 'vault' | 'environment' | 'collection' | 'unresolved';

export interface VaultSecretName {
  key: string;
  enabled: boolean;
}

export interface HighlightScope {
  environment?: Pick<Environment, 'variables'> | null;
  collectionVariables?: readonly Variable[] | null;
  vaultSecrets?: readonly VaultSecretName[] | null;
}

export interface Lookups {
  env: Map<string, Variable>;
  envAll: Map<string, Variable>;
  collection: Map<string, Variable>;
  vault: Set<string>;
}

/** Prepared lookups; rebuilt only when the scopes change. */
export function buildLookups(scope: HighlightScope): Lookups {
  const env = new Map<string, Variable>();
  const envAll = new Map<string, Variable>();
  const collection = new Map<string, Variable>();
  for (const v of scope.environment?.variables ?? []) {
    if (!v || !v.value) continue;
    envAll.set(v.key, v);
    if (v.enabled !== false) env.set(v.key, v);
  }
  for (const v of scope.collectionVariables ?? []) if (v && v.value && v.enabled !== false) collection.set(v.key, v);
  const vault = new Set((scope.vaultSecrets ?? []).filter((s) => s.enabled).map((s) => s.key));
  return { env, envAll, collection, vault };
}

/** Kind and tooltip of one reference name (already trimmed). The URL bar also counts disabled environment rows. */
export function classifyReference(name: string, lookups: Lookups, urlBar = false): { kind: ReferenceKind; tooltip: string } {
  if (name.startsWith('$')) return { kind: 'dynamic', tooltip: 'Dynamic — resolved at send time' };
  if (name.startsWith('vault:')) {
    const secret = name.slice('vault:'.length);
    if (lookups.vault.has(secret)) return { kind: 'vault', tooltip: 'Vault secret: ' + secret };
    return { kind: 'unresolved', tooltip: 'Unresolved — double-click to add' };
  }
  const envRow = (urlBar ? lookups.envAll : lookups.env).get(name);
  if (envRow) return { kind: 'environment', tooltip: (envRow.type === 'secret' ? MASK : envRow.value) + ' (env)' };
  const colRow = lookups.collection.get(name);
  if (colRow) return { kind: 'collection', tooltip: colRow.value + ' (collection)' };
  return { kind: 'unresolved', tooltip: 'Unresolved — double-click to add' };
}

export interface ReferenceSpan {
  from: number;
  to: number;
  name: string;
}

/** Every reference in the text with its span. */
export function findReferences(text: string): ReferenceSpan[] {
  const out: ReferenceSpan[] = [];
  if (!text.includes('{{')) return out;
  for (const m of text.matchAll(REFERENCE_PATTERN)) out.push({ from: m.index!, to: m.index! + m[0].length, name: m[1].trim() });
  return out;
}

/** The reference under a position (inside its braces), or null. */
export function referenceAt(text: string, pos: number): ReferenceSpan | null {
  return findReferences(text).find((r) => pos >= r.from && pos <= r.to) ?? null;
}

const HTML_ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
export const escapeHtml = (s: string): string => s.replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);

/** The overlay drawn behind a single-line field: the text escaped, each reference in a coloured span. */
export function overlayHtml(text: string, lookups: Lookups, urlBar = false): string {
  let html = '';
  let last = 0;
  for (const r of findReferences(text)) {
    html += escapeHtml(text.slice(last, r.from));
    const { kind, tooltip } = classifyReference(r.name, lookups, urlBar);
    const title = urlBar ? '' : ` title="${escapeHtml(tooltip)}"`;
    html += `<span class="var-ref var-${kind}"${title}>${escapeHtml(text.slice(r.from, r.to))}</span>`;
    last = r.to;
  }
  return html + escapeHtml(text.slice(last));
}

/** An open "{{" before the caret with no "}}" after it: the typed text after it, and where it starts. */
export function openReference(textBeforeCaret: string): { from: number; query: string } | null {
  const at = textBeforeCaret.lastIndexOf('{{');
  if (at < 0) return null;
  const query = textBeforeCaret.slice(at + 2);
  if (query.includes('}}')) return null;
  return { from: at, query };
}

export interface FieldCompletionItem {
  key: string;
  badge: 'G' | 'E' | 'C';
  secret: boolean;
  detail: string;
}

const cut = (s: string, n: number) => (s.length > n ? s.slice(0, n) + '…' : s);
const BADGES = { global: 'G', environment: 'E', collection: 'C' } as const;

/** Field completion: available variables whose key contains the typed text, case-insensitive. */
export function fieldCompletions(query: string, available: readonly AvailableVariable[]): FieldCompletionItem[] {
  const q = query.toLowerCase();
  return available
    .filter((v) => v.key.toLowerCase().includes(q))
    .map((v) => ({ key: v.key, badge: BADGES[v.source], secret: v.type === 'secret', detail: v.type === 'secret' ? MASK : cut(v.value, 30) }));
}

/** Picking in a field: the text from "{{" to the caret becomes {{key}}; the rest stays. */
export function applyFieldCompletion(text: string, caret: number, from: number, key: string): { text: string; caret: number } {
  const inserted = `{{${key}}}`;
  return { text: text.slice(0, from) + inserted + text.slice(caret), caret: from + inserted.length };
}

export interface UrlCompletionItem {
  label: string;
  detail: string;
  kind: 'dynamic' | 'environment' | 'collection' | 'vault';
}

/** URL-bar completion: generators for "$", else environment, collection and vault names starting with the text. */
export function urlCompletions(query: string, scope: HighlightScope): UrlCompletionItem[] {
  const q = query.toLowerCase();
  if (q.startsWith('$')) {
    const rest = q.slice(1);
    return DYNAMIC_VARIABLES.filter((d) => d.name.toLowerCase().startsWith(rest)).map((d) => ({ label: '$' + d.name, detail: d.description, kind: 'dynamic' }));
  }
  const out: UrlCompletionItem[] = [];
  const envKeys = new Set<string>();
  for (const v of scope.environment?.variables ?? []) {
    if (!v) continue;
    envKeys.add(v.key);
    if (v.key.toLowerCase().startsWith(q) && !out.some((o) => o.label === v.key)) {
      out.push({ label: v.key, detail: v.type === 'secret' ? MASK : cut(v.value ?? '', 40), kind: 'environment' });
    }
  }
  for (const v of scope.collectionVariables ?? []) {
    if (!v || envKeys.has(v.key) || !v.key.toLowerCase().startsWith(q) || out.some((o) => o.label === v.key)) continue;
    out.push({ label: v.key, detail: v.type === 'secret' ? MASK : cut(v.value ?? '', 40), kind: 'collection' });
  }
  for (const s of scope.vaultSecrets ?? []) {
    const label = 'vault:' + s.key;
    if (s.enabled && label.toLowerCase().startsWith(q)) out.push({ label, detail: '••••••', kind: 'vault' });
  }
  return out;
}

/** Accepting in the URL bar: like a field pick, and a "}}" or "}" right after the caret is swallowed. */
export function applyUrlCompletion(text: string, caret: number, from: number, label: string): { text: string; caret: number } {
  let after = text.slice(caret);
  if (after.startsWith('}}')) after = after.slice(2);
  else if (after.startsWith('}')) after = after.slice(1);
  const inserted = `{{${label}}}`;
  return { text: text.slice(0, from) + inserted + after, caret: from + inserted.length };
}

/** True when double-clicking the reference should offer quick add. */
export function canQuickAdd(name: string, available: readonly AvailableVariable[]): boolean {
  return name !== '' && !name.startsWith('$') && !name.startsWith('vault:') && !available.some((v) => v.key === name);
}

/** Names referenced as {{ name }} (no white space or braces in the name) in the fields the dialog lists. */
export function collectRequestReferences(request: Request): string[] {
  const texts: string[] = [request.url ?? ''];
  const rows = (list: readonly KeyValue[] | undefined) => {
    for (const r of list ?? []) texts.push(r.value ?? '');
  };
  rows(request.params);
  rows(request.pathParams);
  rows(request.headers);
  const body = request.body;
  if (body?.type === 'raw') texts.push(body.content ?? '');
  if (body?.type === 'form-data' || body?.type === 'x-www-form-urlencoded') rows(body.pairs);
  const names: string[] = [];
  for (const t of texts) {
    for (const m of t.matchAll(/\{\{\s*([^\s{}]+)\s*\}\}/g)) if (!names.includes(m[1])) names.push(m[1]);
  }
  return names;
}

export interface VariablesDialogModel {
  environmentRows: Variable[];
  collectionRows: Variable[];
  unresolved: string[];
}

export function variablesDialogModel(
  request: Request,
  environment: Pick<Environment, 'variables'> | null | undefined,
  collectionVariables: readonly Variable[] | null | undefined,
): VariablesDialogModel {
  const names = collectRequestReferences(request);
  const envRows = (environment?.variables ?? []).filter((v) => names.includes(v.key));
  const colRows = (collectionVariables ?? []).filter((v) => names.includes(v.key));
  const known = new Set([...(environment?.variables ?? []), ...(collectionVariables ?? [])].map((v) => v.key));
  const unresolved = names.filter((n) => !n.startsWith('$') && !n.startsWith('vault:') && !known.has(n));
  return { environmentRows: envRows, collectionRows: colRows, unresolved };
}
