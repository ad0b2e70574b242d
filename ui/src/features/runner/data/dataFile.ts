// Data files for runs: CSV (one row per line) or a JSON array of objects.
import type { DataFileParseResult } from '../types';

/** Splits one CSV line: quoted fields may hold commas and doubled quotes; a trailing comma adds a field. */
export function splitCsvLine(line: string): string[] {
  const out: string[] = [];
  let i = 0;
  for (;;) {
    if (line[i] === '"') {
      let value = '';
      i++;
      while (i < line.length) {
        if (line[i] === '"') {
          if (line[i + 1] === '"') {
            value += '"';
            i += 2;
            continue;
          }
          i++;
          break;
        }
        value += line[i++];
      }
      // Anything between the closing quote and the next comma stays with the field.
      const comma = line.indexOf(',', i);
      value += comma < 0 ? line.slice(i) : line.slice(i, comma);
      out.push(value);
      if (comma < 0) return out;
      i = comma + 1;
    } else {
      const comma = line.indexOf(',', i);
      if (comma < 0) {
        out.push(line.slice(i));
        return out;
      }
      out.push(line.slice(i, comma));
      i = comma + 1;
    }
  }
}

export function parseCsv(text: string): DataFileParseResult {
  const result: DataFileParseResult = { headers: [], rows: [], errors: [], format: 'csv', rowLines: [] };
  const lines = text.replace(/^\uFEFF/, '').split(/\r?\n/);
  const headerAt = lines.findIndex((l) => l.trim() !== '');
  if (headerAt < 0) {
    result.errors.push({ rowIndex: 0, message: 'Empty CSV file' });
    return result;
  }
  const headers = splitCsvLine(lines[headerAt]).map((h) => h.trim());
  if (headers.every((h) => h === '')) {
    result.errors.push({ rowIndex: headerAt, message: 'No headers found' });
    return result;
  }
  result.headers = headers;
  for (let i = headerAt + 1; i < lines.length; i++) {
    if (lines[i].trim() === '') continue;
    const fields = splitCsvLine(lines[i]);
    if (fields.length !== headers.length)
      result.errors.push({ rowIndex: i, message: `Expected ${headers.length} columns, got ${fields.length}` });
    const row: Record<string, string> = {};
    headers.forEach((h, c) => {
      row[h] = fields[c] ?? '';
    });
    result.rows.push(row);
    result.rowLines!.push(i);
  }
  return result;
}

function cellText(value: unknown): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

export function parseJsonData(text: string): DataFileParseResult {
  const result: DataFileParseResult = { headers: [], rows: [], errors: [], format: 'json' };
  let root: unknown;
  try {
    root = JSON.parse(text);
  } catch (err) {
    result.errors.push({ rowIndex: 0, message: `Invalid JSON: ${err instanceof Error ? err.message : String(err)}` });
    return result;
  }
  if (!Array.isArray(root)) {
    result.errors.push({ rowIndex: 0, message: 'JSON root must be an array' });
    return result;
  }
  const objects: Record<string, unknown>[] = [];
  root.forEach((item, i) => {
    if (item && typeof item === 'object' && !Array.isArray(item)) objects.push(item as Record<string, unknown>);
    else result.errors.push({ rowIndex: i, message: `Row ${i} is not an object — skipped` });
  });
  const headers: string[] = [];
  const known = new Set<string>();
  for (const o of objects)
    for (const k of Object.keys(o))
      if (!known.has(k)) {
        known.add(k);
        headers.push(k);
      }
  result.headers = headers;
  result.rows = objects.map((o) => Object.fromEntries(headers.map((h) => [h, cellText(o[h])])));
  return result;
}

/** Chosen by extension: ".json" in any case is JSON, anything else CSV. */
export function parseDataFile(name: string, text: string): DataFileParseResult {
  return /\.json$/i.test(name) ? parseJsonData(text) : parseCsv(text);
}

/**
 * Whether the preview marks the row at `position`. A warning names the file line of its row; with
 * blank lines before it that line is not the position plus one, so rows are matched by their line.
 * JSON warnings name skipped elements, which are not rows.
 */
export function rowHasWarning(parsed: Pick<DataFileParseResult, 'errors' | 'rowLines' | 'format'>, position: number): boolean {
  if (parsed.format === 'json') return false;
  const line = parsed.rowLines?.[position] ?? position + 1;
  return parsed.errors.some((e) => e.rowIndex === line && e.message.startsWith('Expected '));
}
