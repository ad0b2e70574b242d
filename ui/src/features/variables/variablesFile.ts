// The variables file of a variable table: export and import.
import type { Variable } from '../../model/types';
import { newId } from '../../model/ids';

export const IMPORT_NOT_ARRAY = 'Import failed: expected a JSON array of variables.';

/** JSON (2-space indent) of the rows as they stand; secret values written as "". */
export function exportVariablesJson(rows: readonly Variable[]): string {
  return JSON.stringify(
    rows.map((v) => {
      const out: Record<string, unknown> = { id: v.id, key: v.key, value: v.type === 'secret' ? '' : v.value };
      // A secret leaves neither its value nor its initial value in a file.
      if (v.initialValue !== undefined) out.initialValue = v.type === 'secret' ? '' : v.initialValue;
      if (v.description !== undefined) out.description = v.description;
      out.enabled = v.enabled !== false;
      out.type = v.type === 'secret' ? 'secret' : 'default';
      return out;
    }),
    null,
    2,
  );
}

export function variablesFileName(now = new Date()): string {
  return `tolvek-variables-${now.toISOString().slice(0, 10)}.json`;
}

/** Rows of a variables file; throws with the user-facing text. */
export function importVariablesJson(text: string): Variable[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (err) {
    throw new Error('Import failed: ' + ((err instanceof Error && err.message) || 'Invalid JSON file'));
  }
  if (!Array.isArray(parsed)) throw new Error(IMPORT_NOT_ARRAY);
  return parsed.map((el) => {
    const e = (el && typeof el === 'object' ? el : {}) as Record<string, unknown>;
    const row: Variable = {
      id: typeof e.id === 'string' && e.id ? e.id : newId(),
      key: typeof e.key === 'string' ? e.key : '',
      value: typeof e.value === 'string' ? e.value : '',
      enabled: e.enabled !== false,
      type: e.type === 'secret' ? 'secret' : 'default',
    };
    if (typeof e.description === 'string') row.description = e.description;
    return row;
  });
}

export const importedToast = (n: number) => `Imported ${n} ${n === 1 ? 'variable' : 'variables'}.`;
export const deleteAllQuestion = (n: number) =>
  `Are you sure you want to delete all ${n} ${n === 1 ? 'variable' : 'variables'}? This cannot be undone.`;
