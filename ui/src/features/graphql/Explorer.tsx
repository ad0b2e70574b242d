// The schema explorer: check root fields, their arguments and sub-fields; every change rewrites the query.
import { memo, useMemo, useState } from 'react';
import type { GraphQLArgument, GraphQLField, GraphQLSchema } from 'graphql';
import { ChevronDown, ChevronRight, X } from 'lucide-react';
import { VirtualList } from '../../components/VirtualList';
import { IconButton, Button } from '../../components/Button';
import {
  defaultSubSelection,
  emptySelection,
  generateQuery,
  OPERATION_KINDS,
  rootType,
  subFieldsOf,
  type ExplorerSelection,
  type OperationKind,
} from './explorerQuery';

const SECTION_TITLES: Record<OperationKind, string> = { query: 'Queries', mutation: 'Mutations', subscription: 'Subscriptions' };

type Field = GraphQLField<unknown, unknown>;
type Row =
  | { kind: 'section'; op: OperationKind; count: number }
  | { kind: 'field'; op: OperationKind; field: Field }
  | { kind: 'arg'; op: OperationKind; field: Field; arg: GraphQLArgument }
  | { kind: 'sub'; op: OperationKind; field: Field; sub: Field };

const fieldKey = (op: OperationKind, name: string) => `${op}.${name}`;

export function explorerRows(
  schema: GraphQLSchema,
  filter: string,
  collapsed: ReadonlySet<OperationKind>,
  expanded: ReadonlySet<string>,
): Row[] {
  const rows: Row[] = [];
  const needle = filter.trim().toLowerCase();
  for (const op of OPERATION_KINDS) {
    const root = rootType(schema, op);
    if (!root) continue;
    const fields = Object.values(root.getFields()).filter((f) => !needle || f.name.toLowerCase().includes(needle));
    if (fields.length === 0) continue;
    rows.push({ kind: 'section', op, count: fields.length });
    if (collapsed.has(op)) continue;
    for (const field of fields) {
      rows.push({ kind: 'field', op, field });
      if (!expanded.has(fieldKey(op, field.name))) continue;
      for (const arg of field.args) rows.push({ kind: 'arg', op, field, arg });
      for (const sub of subFieldsOf(field)) rows.push({ kind: 'sub', op, field, sub });
    }
  }
  return rows;
}

const hasChildren = (f: Field) => f.args.length > 0 || subFieldsOf(f).length > 0;

export const Explorer = memo(function Explorer({ schema, onQuery }: { schema: GraphQLSchema | null; onQuery: (q: string) => void }) {
  const [filter, setFilter] = useState('');
  const [selection, setSelection] = useState<ExplorerSelection>(emptySelection);
  const [collapsed, setCollapsed] = useState<Set<OperationKind>>(() => new Set());
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());
  const rows = useMemo(() => (schema ? explorerRows(schema, filter, collapsed, expanded) : []), [schema, filter, collapsed, expanded]);

  if (!schema) {
    return (
      <aside role="complementary" className="gql-explorer" aria-label="Schema explorer">
        <p className="gql-muted">No schema loaded</p>
      </aside>
    );
  }

  const change = (next: ExplorerSelection) => {
    setSelection(next);
    onQuery(generateQuery(schema, next));
  };
  const toggleSet = <T,>(set: Set<T>, v: T, on?: boolean) => {
    const n = new Set(set);
    if (on ?? !n.has(v)) n.add(v);
    else n.delete(v);
    return n;
  };
  const toggleRoot = (op: OperationKind, field: Field) => {
    const next: ExplorerSelection = { ...selection, [op]: { ...selection[op] } };
    if (next[op][field.name]) delete next[op][field.name];
    else {
      next[op][field.name] = { args: [], sub: defaultSubSelection(field) };
      if (hasChildren(field)) setExpanded((e) => toggleSet(e, fieldKey(op, field.name), true));
    }
    change(next);
  };
  const toggleChild = (op: OperationKind, field: Field, part: 'args' | 'sub', name: string) => {
    const current = selection[op][field.name] ?? { args: [], sub: [] };
    const list = current[part].includes(name) ? current[part].filter((n) => n !== name) : [...current[part], name];
    change({ ...selection, [op]: { ...selection[op], [field.name]: { ...current, [part]: list } } });
  };

  const renderRow = (i: number) => {
    const row = rows[i]!;
    if (row.kind === 'section') {
      const open = !collapsed.has(row.op);
      return (
        <button type="button" className="gql-ex-section" aria-expanded={open} onClick={() => setCollapsed((c) => toggleSet(c, row.op))}>
          {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />} {SECTION_TITLES[row.op]}
        </button>
      );
    }
    const sel = selection[row.op][row.field.name];
    if (row.kind === 'field') {
      const key = fieldKey(row.op, row.field.name);
      const open = expanded.has(key);
      return (
        <div className="gql-ex-field">
          {hasChildren(row.field) ? (
            <button type="button" className="gql-ex-expander" aria-label={`${open ? 'Collapse' : 'Expand'} ${row.field.name}`} aria-expanded={open} onClick={() => setExpanded((e) => toggleSet(e, key))}>
              {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
            </button>
          ) : (
            <span className="gql-ex-expander" />
          )}
          <label>
            <input type="checkbox" aria-label={`Select field ${row.field.name}`} checked={!!sel} onChange={() => toggleRoot(row.op, row.field)} />
            <span className="gql-ex-name">{row.field.name}</span>
            <span className="gql-ex-type">{String(row.field.type)}</span>
          </label>
        </div>
      );
    }
    if (row.kind === 'arg') {
      return (
        <label className="gql-ex-child">
          <input type="checkbox" aria-label={`Select argument ${row.arg.name}`} checked={!!sel?.args.includes(row.arg.name)} onChange={() => toggleChild(row.op, row.field, 'args', row.arg.name)} />
          <span className="gql-ex-arg">{row.arg.name}</span>
          <span className="gql-ex-type">{String(row.arg.type)}</span>
        </label>
      );
    }
    return (
      <label className="gql-ex-child">
        <input type="checkbox" aria-label={`Select field ${row.field.name}.${row.sub.name}`} checked={!!sel?.sub.includes(row.sub.name)} onChange={() => toggleChild(row.op, row.field, 'sub', row.sub.name)} />
        <span className="gql-ex-name">{row.sub.name}</span>
        <span className="gql-ex-type">{String(row.sub.type)}</span>
      </label>
    );
  };

  const noOperations = OPERATION_KINDS.every((op) => !rootType(schema, op) || Object.keys(rootType(schema, op)!.getFields()).length === 0);
  return (
    <aside role="complementary" className="gql-explorer" aria-label="Schema explorer">
      <div className="gql-ex-filter">
        <input type="search" placeholder="Filter fields…" aria-label="Filter fields…" value={filter} onChange={(e) => setFilter(e.target.value)} />
        {filter && <IconButton size="sm" label="Clear filter" icon={<X size={12} />} onClick={() => setFilter('')} />}
      </div>
      <Button size="sm" variant="ghost" className="gql-ex-clear" onClick={() => change(emptySelection())}>
        Clear selection
      </Button>
      {noOperations ? (
        <p className="gql-muted">No operations found in schema</p>
      ) : (
        <VirtualList
          className="gql-ex-list"
          ariaLabel="Schema fields"
          count={rows.length}
          estimateSize={(i) => (rows[i]!.kind === 'section' ? 26 : 22)}
          getKey={(i) => {
            const r = rows[i]!;
            return r.kind === 'section' ? `s:${r.op}` : r.kind === 'field' ? `f:${r.op}.${r.field.name}` : r.kind === 'arg' ? `a:${r.op}.${r.field.name}.${r.arg.name}` : `c:${r.op}.${r.field.name}.${r.sub.name}`;
          }}
          renderRow={renderRow}
        />
      )}
    </aside>
  );
});
