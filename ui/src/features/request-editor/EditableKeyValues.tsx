// A key-value table of the request with its bulk-edit mode and variable fields in the value column.
import { useCallback, useRef, useState, type ReactNode } from 'react';
import type { KeyValue } from '../../model/types';
import { KeyValueTable, type KeyValueTableProps } from '../../components/KeyValueTable';
import { Button } from '../../components/Button';
import { VariableField } from '../variables';
import type { VariableScopeValue } from '../variables';
import { BulkEditor } from './BulkEditor';
import { parseBulkText, rowsToBulkText } from '../../request/compose';
import { HeaderKeyInput } from './HeaderKeyInput';

export interface EditableKeyValuesProps {
  rows: readonly KeyValue[];
  label: string;
  scope: VariableScopeValue;
  onAdd?: () => void;
  onUpdate: (row: KeyValue) => void;
  onRemove?: (id: string) => void;
  onReorder?: (fromId: string, toId: string) => void;
  onBulk?: (rows: KeyValue[]) => void;
  keysReadOnly?: boolean;
  metadata?: boolean;
  headerKeys?: boolean;
  bulkNote?: string;
  fixedRows?: KeyValueTableProps['fixedRows'];
  toolbar?: ReactNode;
  emptyText?: string;
}

export function EditableKeyValues(p: EditableKeyValuesProps) {
  const [bulk, setBulk] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const apply = useCallback(
    (text: string) => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
      p.onBulk?.(parseBulkText(text));
    },
    [p],
  );
  const toggle = p.onBulk ? (
    <Button
      variant="ghost"
      size="sm"
      onClick={() => {
        if (bulk === null) setBulk(rowsToBulkText(p.rows));
        else {
          apply(bulk);
          setBulk(null);
        }
      }}
    >
      {bulk === null ? 'Bulk Edit' : 'Key-Value Edit'}
    </Button>
  ) : null;

  if (bulk !== null) {
    return (
      <div className="kv-table">
        <div className="kv-toolbar">
          <span className="kv-title">{p.label}</span>
          <span className="kv-toolbar-actions">{toggle}</span>
        </div>
        <BulkEditor
          label={p.label}
          note={p.bulkNote}
          text={bulk}
          onChange={(t) => {
            setBulk(t);
            if (timer.current) clearTimeout(timer.current);
            timer.current = setTimeout(() => apply(t), 300);
          }}
        />
      </div>
    );
  }
  return (
    <KeyValueTable
      rows={p.rows}
      label={p.label}
      onAdd={p.onAdd}
      onUpdate={p.onUpdate}
      onRemove={p.onRemove}
      onReorder={p.onReorder}
      keysReadOnly={p.keysReadOnly}
      metadata={p.metadata}
      fixedRows={p.fixedRows}
      emptyText={p.emptyText}
      toolbar={
        <>
          {p.toolbar}
          {toggle}
        </>
      }
      renderKey={p.headerKeys ? (row, change) => <HeaderKeyInput value={row.key} onChange={change} /> : undefined}
      renderValue={(row, change) => <VariableField value={row.value ?? ''} onChange={change} ariaLabel="Value" placeholder="Value" scope={p.scope} />}
    />
  );
}
