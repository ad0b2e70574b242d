// The one key-value table: drag handle, enable box, key, value, optional description and metadata,
// remove button. Rows reorder by pointer (after 4 px) or keyboard. Value and key cells are rendered
// by the caller so features can put their own editors there.
import { memo, useState, type ReactNode } from 'react';
import {
  DndContext,
  KeyboardSensor,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
  type DragEndEvent,
} from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { GripVertical, Plus, SlidersHorizontal, Trash2, Columns3 } from 'lucide-react';
import type { KeyValue } from '../model/types';
import { IconButton, Button } from './Button';
import { MenuButton } from './Menu';
import './keyValueTable.css';

export interface KeyValueTableProps {
  rows: readonly KeyValue[];
  /** The table's name ("Query Params", "Headers", …); "Add " + label is the add button. */
  label: string;
  onAdd?: () => void;
  onUpdate: (row: KeyValue) => void;
  onRemove?: (id: string) => void;
  onReorder?: (fromId: string, toId: string) => void;
  /** Keys cannot be edited (path variables). */
  keysReadOnly?: boolean;
  /** Parameter rows: the "Type and metadata" button. */
  metadata?: boolean;
  renderKey?: (row: KeyValue, change: (key: string) => void) => ReactNode;
  renderValue?: (row: KeyValue, change: (value: string) => void) => ReactNode;
  /** View-only rows drawn above the user rows. */
  fixedRows?: readonly { id: string; key: string; value: string; description?: string; note?: string }[];
  toolbar?: ReactNode;
  emptyText?: string;
}

const TYPES = ['string', 'integer', 'number', 'boolean'] as const;

function MetadataButton({ row, onUpdate }: { row: KeyValue; onUpdate: (r: KeyValue) => void }) {
  const [open, setOpen] = useState(false);
  return (
    <span className="kv-meta">
      <IconButton label="Type and metadata" size="sm" icon={<SlidersHorizontal size={14} />} aria-expanded={open} onClick={() => setOpen((o) => !o)} />
      {open && (
        <div
          className="kv-meta-popover"
          role="dialog"
          aria-label="Type and metadata"
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.stopPropagation();
              setOpen(false);
            }
          }}
        >
          <label>
            Type
            <select value={row.type ?? 'string'} onChange={(e) => onUpdate({ ...row, type: e.target.value })} aria-label="Type">
              {TYPES.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
          </label>
          <label>
            <input type="checkbox" checked={!!row.required} onChange={(e) => onUpdate({ ...row, required: e.target.checked })} /> Required
          </label>
          <label>
            <input type="checkbox" checked={!!row.deprecated} onChange={(e) => onUpdate({ ...row, deprecated: e.target.checked })} /> Deprecated
          </label>
          <Button size="sm" onClick={() => setOpen(false)}>
            Done
          </Button>
        </div>
      )}
    </span>
  );
}

const Row = memo(function Row({
  row,
  props,
  showValue,
  showDescription,
  index,
}: {
  row: KeyValue;
  props: KeyValueTableProps;
  showValue: boolean;
  showDescription: boolean;
  index: number;
}) {
  const sortable = useSortable({ id: row.id, disabled: !props.onReorder });
  const style = {
    transform: sortable.transform ? `translate3d(0, ${Math.round(sortable.transform.y)}px, 0)` : undefined,
    transition: sortable.transition,
  };
  const update = (changes: Partial<KeyValue>) => props.onUpdate({ ...row, ...changes });
  const keyCell = props.renderKey ? (
    props.renderKey(row, (key) => update({ key }))
  ) : (
    <input
      className="kv-input"
      aria-label="Key"
      placeholder="Key"
      value={row.key}
      readOnly={props.keysReadOnly}
      onChange={(e) => update({ key: e.target.value })}
    />
  );
  return (
    <div
      ref={sortable.setNodeRef}
      style={style}
      role="row"
      aria-rowindex={index + 1}
      className={['kv-row', !row.enabled && 'kv-row-disabled', sortable.isDragging && 'kv-row-dragging'].filter(Boolean).join(' ')}
    >
      <span role="cell" className="kv-cell kv-handle-cell">
        {props.onReorder && (
          <button type="button" className="kv-handle" aria-label="Drag to reorder" {...sortable.attributes} {...sortable.listeners}>
            <GripVertical size={14} aria-hidden="true" />
          </button>
        )}
      </span>
      <span role="cell" className="kv-cell kv-check-cell">
        <input type="checkbox" aria-label={`Enable ${row.key || 'row'}`} checked={!!row.enabled} onChange={(e) => update({ enabled: e.target.checked })} />
      </span>
      <span role="cell" className={['kv-cell kv-key-cell', row.deprecated && 'kv-deprecated'].filter(Boolean).join(' ')}>
        {keyCell}
        {row.required && (
          <span className="kv-required" aria-label="required">
            *
          </span>
        )}
      </span>
      {props.metadata && (
        <span role="cell" className="kv-cell kv-meta-cell">
          <MetadataButton row={row} onUpdate={props.onUpdate} />
        </span>
      )}
      {showValue && (
        <span role="cell" className="kv-cell kv-value-cell">
          {props.renderValue ? (
            props.renderValue(row, (value) => update({ value }))
          ) : (
            <input className="kv-input" aria-label="Value" placeholder="Value" value={row.value} onChange={(e) => update({ value: e.target.value })} />
          )}
        </span>
      )}
      {showDescription && (
        <span role="cell" className="kv-cell kv-desc-cell">
          <input className="kv-input" aria-label="Description" placeholder="Description" value={row.description ?? ''} onChange={(e) => update({ description: e.target.value })} />
        </span>
      )}
      <span role="cell" className="kv-cell kv-remove-cell">
        {props.onRemove && <IconButton label={`Remove ${row.key || 'row'}`} size="sm" icon={<Trash2 size={14} />} onClick={() => props.onRemove!(row.id)} />}
      </span>
    </div>
  );
});

/** A line of text inside a table (nothing to show, no match): a row of its own, since a table holds rows only. */
export function TableMessageRow({ text }: { text: string }) {
  return (
    <div role="row" className="kv-message-row">
      <span role="cell" className="kv-empty">
        {text}
      </span>
    </div>
  );
}

export function KeyValueTable(props: KeyValueTableProps) {
  const [showValue, setShowValue] = useState(true);
  const [showDescription, setShowDescription] = useState(false);
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const onDragEnd = (e: DragEndEvent) => {
    if (e.over && e.active.id !== e.over.id) props.onReorder?.(String(e.active.id), String(e.over.id));
  };
  // The drag announcements go in a live region beside the table, not in it: a table holds rows only.
  return (
    <div className="kv-table">
      <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
        <div className="kv-toolbar">
          <span className="kv-title">{props.label}</span>
          <span className="kv-toolbar-actions">
            {props.toolbar}
            <MenuButton
              label="Show columns"
              icon={<Columns3 size={14} />}
              items={() => [
                { label: 'Value', checked: showValue, keepOpen: true, action: () => setShowValue((v) => !v) },
                { label: 'Description', checked: showDescription, keepOpen: true, action: () => setShowDescription((v) => !v) },
              ]}
            />
          </span>
        </div>
        <div role="table" aria-label={props.label} className="kv-grid">
          <div role="row" className="kv-row kv-head">
            <span role="columnheader" className="kv-cell kv-handle-cell">
              <span className="visually-hidden">Order</span>
            </span>
            <span role="columnheader" className="kv-cell kv-check-cell">
              <span className="visually-hidden">Enabled</span>
            </span>
            <span role="columnheader" className="kv-cell kv-key-cell">
              Key
            </span>
            {props.metadata && (
              <span role="columnheader" className="kv-cell kv-meta-cell">
                <span className="visually-hidden">Type and metadata</span>
              </span>
            )}
            {showValue && (
              <span role="columnheader" className="kv-cell kv-value-cell">
                Value
              </span>
            )}
            {showDescription && (
              <span role="columnheader" className="kv-cell kv-desc-cell">
                Description
              </span>
            )}
            <span role="columnheader" className="kv-cell kv-remove-cell">
              <span className="visually-hidden">Remove</span>
            </span>
          </div>
          {(props.fixedRows ?? []).map((r) => (
            <div key={r.id} role="row" className="kv-row kv-row-fixed" title={r.note}>
              <span role="cell" className="kv-cell kv-handle-cell" />
              <span role="cell" className="kv-cell kv-check-cell">
                <input type="checkbox" checked readOnly disabled aria-label={`${r.key} (view-only)`} />
              </span>
              <span role="cell" className="kv-cell kv-key-cell kv-fixed-text">
                {r.key}
              </span>
              {props.metadata && <span role="cell" className="kv-cell kv-meta-cell" />}
              {showValue && (
                <span role="cell" className="kv-cell kv-value-cell kv-fixed-text">
                  {r.value}
                </span>
              )}
              {showDescription && (
                <span role="cell" className="kv-cell kv-desc-cell kv-fixed-text">
                  {r.description}
                </span>
              )}
              <span role="cell" className="kv-cell kv-remove-cell" />
            </div>
          ))}
          <SortableContext items={props.rows.map((r) => r.id)} strategy={verticalListSortingStrategy}>
            {props.rows.map((row, i) => (
              <Row key={row.id} row={row} props={props} showValue={showValue} showDescription={showDescription} index={i} />
            ))}
          </SortableContext>
          {props.rows.length === 0 && props.emptyText && <TableMessageRow text={props.emptyText} />}
        </div>
        {props.onAdd && (
          <Button variant="ghost" size="sm" icon={<Plus size={14} />} onClick={props.onAdd} className="kv-add">
            {'Add ' + props.label}
          </Button>
        )}
      </DndContext>
    </div>
  );
}
