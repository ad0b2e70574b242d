// The variable table editor of collections and environments: drag to reorder, enable, key, description,
// value (masked for secrets), type toggle, remove, a trailing empty row, search and the actions menu.
import { memo, useEffect, useRef, useState } from 'react';
import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { Eye, EyeOff, GripVertical, Lock, LockOpen, MessageSquare, MoreHorizontal, Search, Trash2 } from 'lucide-react';
import type { Variable } from '../../../model/types';
import { newId } from '../../../model/ids';
import { IconButton, Button } from '../../../components/Button';
import { MenuButton } from '../../../components/Menu';
import { ConfirmDialog } from '../../../components/ConfirmDialog';
import { TableMessageRow } from '../../../components/KeyValueTable';
import { notify } from '../../../components/toast';
import { saveThroughDialog } from '../../../bridge/saveFile';
import { deleteAllQuestion, exportVariablesJson, importedToast, importVariablesJson, variablesFileName } from '../variablesFile';
import './variables.css';

export interface VariablesTableProps {
  rows: readonly Variable[];
  onChange: (rows: Variable[]) => void;
  ariaLabel?: string;
  emptyText?: string;
}

type Field = 'key' | 'value';

/** What typing into the trailing empty row does: it becomes a real row with the trailing row's id. */
export function appendFromTrailing(rows: readonly Variable[], trailingId: string, field: Field, text: string): Variable[] {
  const row: Variable = { id: trailingId, key: field === 'key' ? text : '', value: field === 'value' ? text : '', enabled: true, type: 'default' };
  return [...rows, row];
}

const VarRow = memo(function VarRow({
  row,
  update,
  remove,
  focusField,
}: {
  row: Variable;
  update: (r: Variable) => void;
  remove: (id: string) => void;
  focusField: Field | null;
}) {
  const sortable = useSortable({ id: row.id });
  const [shown, setShown] = useState(false);
  const [desc, setDesc] = useState(false);
  const keyRef = useRef<HTMLInputElement>(null);
  const valueRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const el = focusField === 'key' ? keyRef.current : focusField === 'value' ? valueRef.current : null;
    if (el) {
      el.focus();
      el.setSelectionRange(el.value.length, el.value.length);
    }
  }, [focusField]);
  const secret = row.type === 'secret';
  return (
    <div
      ref={sortable.setNodeRef}
      role="row"
      className={['kv-row', row.enabled === false && 'kv-row-disabled', sortable.isDragging && 'kv-row-dragging'].filter(Boolean).join(' ')}
      style={{ transform: sortable.transform ? `translate3d(0, ${Math.round(sortable.transform.y)}px, 0)` : undefined, transition: sortable.transition }}
    >
      <span role="cell" className="kv-cell kv-handle-cell">
        <button type="button" className="kv-handle" aria-label="Drag to reorder" title="Drag to reorder" {...sortable.attributes} {...sortable.listeners}>
          <GripVertical size={14} aria-hidden="true" />
        </button>
      </span>
      <span role="cell" className="kv-cell kv-check-cell">
        <input type="checkbox" aria-label={`Enable ${row.key || 'variable'}`} checked={row.enabled !== false} onChange={(e) => update({ ...row, enabled: e.target.checked })} />
      </span>
      <span role="cell" className="kv-cell kv-key-cell">
        <input ref={keyRef} className="kv-input" aria-label="Variable" placeholder="Variable" value={row.key} onChange={(e) => update({ ...row, key: e.target.value })} />
        <span className="kv-meta">
          <IconButton size="sm" label={row.description ? 'Edit description' : 'Add description'} icon={<MessageSquare size={13} />} onClick={() => setDesc((d) => !d)} />
          {desc && (
            <div className="kv-meta-popover" role="dialog" aria-label="Description" onKeyDown={(e) => e.key === 'Escape' && setDesc(false)}>
              <label>
                Description
                <textarea autoFocus aria-label="Description" value={row.description ?? ''} onChange={(e) => update({ ...row, description: e.target.value })} />
              </label>
              <Button size="sm" onClick={() => setDesc(false)}>
                Done
              </Button>
            </div>
          )}
        </span>
      </span>
      <span role="cell" className="kv-cell kv-value-cell">
        <span className="masked-field">
          <input
            ref={valueRef}
            className="kv-input"
            type={secret && !shown ? 'password' : 'text'}
            aria-label="Value"
            placeholder="Value"
            autoComplete="off"
            value={row.value ?? ''}
            onChange={(e) => update({ ...row, value: e.target.value })}
          />
          {secret && (
            <IconButton size="sm" label={shown ? 'Hide value' : 'Show value'} icon={shown ? <EyeOff size={13} /> : <Eye size={13} />} onClick={() => setShown((s) => !s)} />
          )}
        </span>
      </span>
      <span role="cell" className="kv-cell kv-meta-cell">
        <IconButton
          size="sm"
          label={secret ? 'Secret — click to make default' : 'Default — click to mark secret'}
          tooltip={secret ? 'Secret — click to make default' : 'Default — click to mark secret'}
          icon={secret ? <Lock size={13} /> : <LockOpen size={13} />}
          onClick={() => update({ ...row, type: secret ? 'default' : 'secret' })}
        />
      </span>
      <span role="cell" className="kv-cell kv-remove-cell">
        <IconButton size="sm" label={`Remove ${row.key || 'variable'}`} icon={<Trash2 size={13} />} onClick={() => remove(row.id)} />
      </span>
    </div>
  );
});

export function VariablesTable({ rows, onChange, ariaLabel = 'Variables', emptyText }: VariablesTableProps) {
  const [trailingId, setTrailingId] = useState(newId);
  const [focus, setFocus] = useState<{ id: string; field: Field } | null>(null);
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState('');
  const [confirm, setConfirm] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const update = (r: Variable) => onChange(rows.map((x) => (x.id === r.id ? r : x)));
  const remove = (id: string) => onChange(rows.filter((x) => x.id !== id));
  const typeTrailing = (field: Field, text: string) => {
    if (text.trim() === '') return;
    onChange(appendFromTrailing(rows, trailingId, field, text));
    setFocus({ id: trailingId, field });
    setTrailingId(newId());
  };
  const onDragEnd = (e: DragEndEvent) => {
    if (!e.over || e.active.id === e.over.id) return;
    const from = rows.findIndex((r) => r.id === e.active.id);
    const to = rows.findIndex((r) => r.id === e.over!.id);
    if (from < 0 || to < 0) return;
    const next = [...rows];
    const [moved] = next.splice(from, 1);
    next.splice(to, 0, moved);
    onChange(next);
  };
  const exportRows = async () => {
    try {
      const r = await saveThroughDialog({ content: exportVariablesJson(rows), defaultPath: variablesFileName(), filters: [{ name: 'JSON', extensions: ['json'] }], mimeType: 'application/json' });
      if (r.success) notify.success('Variables exported.');
      else if (r.error) notify.error('Export failed: ' + r.error);
    } catch (err) {
      notify.error('Export failed: ' + ((err instanceof Error && err.message) || String(err)));
    }
  };
  const importFile = async (file: File | undefined) => {
    if (!file) return;
    try {
      const imported = importVariablesJson(await file.text());
      onChange(imported);
      notify.success(importedToast(imported.length));
    } catch (err) {
      notify.error((err instanceof Error && err.message) || 'Import failed: Invalid JSON file');
    }
  };
  const visible = searching && query ? rows.filter((r) => r.key.toLowerCase().includes(query.toLowerCase())) : rows;
  return (
    <div className="var-table-editor">
      <div className="kv-toolbar">
        <span className="kv-title">
          Variable <span className="var-col-value">Value</span>
        </span>
        <span className="kv-toolbar-actions">
          {searching && <input className="kv-input var-search" aria-label="Search variables" placeholder="Search variables" autoFocus value={query} onChange={(e) => setQuery(e.target.value)} />}
          <IconButton size="sm" label="Search variables" icon={<Search size={14} />} aria-pressed={searching} onClick={() => setSearching((s) => !s)} />
          <MenuButton
            label="More actions"
            icon={<MoreHorizontal size={14} />}
            items={[
              { label: 'Export', action: () => void exportRows() },
              { label: 'Import', action: () => fileInput.current?.click() },
              { separator: true },
              { label: 'Delete All', danger: true, action: () => setConfirm(true) },
            ]}
          />
        </span>
      </div>
      {/* The drag announcements go beside the table: a table holds rows only. */}
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
        <div role="table" aria-label={ariaLabel} className="kv-grid">
          <SortableContext items={visible.map((r) => r.id)} strategy={verticalListSortingStrategy}>
            {visible.map((row) => (
              <VarRow key={row.id} row={row} update={update} remove={remove} focusField={focus?.id === row.id ? focus.field : null} />
            ))}
          </SortableContext>
          {searching && query && visible.length === 0 && <TableMessageRow text="No matching variables." />}
          {!searching && rows.length === 0 && emptyText && <TableMessageRow text={emptyText} />}
          {!(searching && query) && (
            <div role="row" className="kv-row kv-row-trailing" key={trailingId}>
              <span role="cell" className="kv-cell kv-handle-cell" />
              <span role="cell" className="kv-cell kv-check-cell" />
              <span role="cell" className="kv-cell kv-key-cell">
                <input className="kv-input" aria-label="Add variable" placeholder="Add variable" defaultValue="" onChange={(e) => typeTrailing('key', e.target.value)} />
              </span>
              <span role="cell" className="kv-cell kv-value-cell">
                <input className="kv-input" aria-label="New variable value" placeholder="Value" defaultValue="" onChange={(e) => typeTrailing('value', e.target.value)} />
              </span>
              <span role="cell" className="kv-cell kv-meta-cell" />
              <span role="cell" className="kv-cell kv-remove-cell" />
            </div>
          )}
        </div>
      </DndContext>
      <input ref={fileInput} type="file" accept="application/json,.json" hidden aria-hidden="true" tabIndex={-1} onChange={(e) => {
        void importFile(e.target.files?.[0]);
        e.target.value = '';
      }} />
      <ConfirmDialog
        open={confirm}
        title="Delete All Variables"
        message={deleteAllQuestion(rows.length)}
        confirmLabel="Delete"
        cancelLabel="Cancel"
        onConfirm={() => {
          onChange([]);
          setConfirm(false);
          notify.success('All variables deleted.');
        }}
        onClose={() => setConfirm(false)}
      />
    </div>
  );
}
