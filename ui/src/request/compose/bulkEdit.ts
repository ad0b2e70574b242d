import type { KeyValue } from '../../model/types';
import { newKeyValue } from '../../model/defaults';

export const BULK_PLACEHOLDER = 'Rows are separated by lines\nKeys and values are separated by =\nPrepend // to comment out a row';
export const BULK_HEADERS_NOTE =
  'Auto-generated headers and per-row metadata (description, type) are not visible in bulk edit mode. Descriptions on existing keys are preserved on save.';

/** One line per row: key=value, a disabled row behind "//"; rows blank on both sides left out. */
export function rowsToBulkText(rows: readonly KeyValue[]): string {
  return rows
    .filter((r) => (r.key ?? '').trim() !== '' || (r.value ?? '').trim() !== '')
    .map((r) => `${r.enabled ? '' : '//'}${(r.key ?? '').trim()}=${(r.value ?? '').trim()}`)
    .join('\n');
}

/** Parses bulk text into rows with fresh ids (the store's bulk action keeps ids of matching keys). */
export function parseBulkText(text: string): KeyValue[] {
  return text.split('\n').map((raw) => {
    let line = raw.trim();
    let enabled = true;
    if (line.startsWith('//')) {
      enabled = false;
      line = line.slice(2);
    }
    let at = line.indexOf('=');
    if (at < 0) at = line.indexOf(':');
    const key = at < 0 ? line.trim() : line.slice(0, at).trim();
    const value = at < 0 ? '' : line.slice(at + 1).trim();
    return newKeyValue({ key, value, enabled });
  });
}
