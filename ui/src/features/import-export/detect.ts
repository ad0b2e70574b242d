// Which importer a text is for, and reading JSON-or-YAML documents.
import { parse as parseYaml } from 'yaml';
import type { HttpMethod, KeyValue } from '../../model/types';
import { newId } from '../../model/ids';

export type ImportFormat = 'postman' | 'openapi' | 'tolvek' | 'curl';

export const FORMATS: { key: ImportFormat; label: string; sub: string }[] = [
  { key: 'openapi', label: 'OpenAPI', sub: 'v2 · v3' },
  { key: 'postman', label: 'Postman', sub: 'v2.1' },
  { key: 'curl', label: 'cURL', sub: 'Command' },
  { key: 'tolvek', label: 'Tolvek', sub: 'Export' },
];

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

export function detectFormat(content: string, fileName = ''): ImportFormat | null {
  if (!content.trim()) return null;
  let data: unknown;
  try {
    data = JSON.parse(content);
  } catch {
    data = undefined;
  }
  if (isObject(data)) {
    const info = data.info;
    if ((isObject(info) && typeof info.schema === 'string' && info.schema.includes('postman')) || (isObject(info) && Array.isArray(data.item)))
      return 'postman';
    if ('openapi' in data || 'swagger' in data) return 'openapi';
    if (
      data.version === 1 &&
      (data.type === 'collection' || data.type === 'folder' || data.type === 'request') &&
      ('collection' in data || 'folder' in data || 'request' in data)
    )
      return 'tolvek';
  }
  if (content.includes('openapi:') || content.includes('swagger:') || /openapi|swagger/.test(fileName.toLowerCase())) return 'openapi';
  if (content.trim().split(/\r?\n/).some((line) => /^curl(\s|$)/.test(line.trim()))) return 'curl';
  return null;
}

/** JSON first, then YAML (with the library's own alias limit). */
export function readDocument(text: string): unknown {
  const t = text.trim();
  try {
    return JSON.parse(t);
  } catch {
    // not JSON: try YAML
  }
  try {
    return parseYaml(t, { maxAliasCount: 100 });
  } catch {
    throw new Error('Failed to parse content as JSON or YAML');
  }
}

const METHODS: readonly HttpMethod[] = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'];

export function normaliseMethod(m: unknown): HttpMethod {
  const up = typeof m === 'string' ? (m.toUpperCase() as HttpMethod) : 'GET';
  return METHODS.includes(up) ? up : 'GET';
}

export function row(key: string, value: string, extra: Partial<KeyValue> = {}): KeyValue {
  return { id: newId(), key, value, enabled: true, ...extra };
}

export const asText = (v: unknown): string =>
  v === undefined || v === null ? '' : typeof v === 'string' ? v : typeof v === 'object' ? JSON.stringify(v) : String(v);

export const localTime = () => new Date().toLocaleString();
