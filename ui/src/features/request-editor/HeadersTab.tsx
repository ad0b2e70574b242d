import { useState } from 'react';
import { useAppSelector } from '../../store/hooks';
import type { KeyValue } from '../../model/types';
import { Button } from '../../components/Button';
import type { VariableScopeValue } from '../variables';
import { EditableKeyValues } from './EditableKeyValues';
import { selectHeaders } from './selectors';
import { useTabActions } from './useTabActions';
import { BULK_HEADERS_NOTE } from '../../request/compose';

const AUTO_NOTE = 'View-only (auto-generated from Settings)';

/** The view-only rows for the automatic headers the user rows lack. */
export function autoHeaderRows(headers: readonly KeyValue[], noCache: boolean, correlation: boolean) {
  const has = (name: string) => headers.some((h) => h.enabled && h.key.toLowerCase() === name);
  const rows: { id: string; key: string; value: string; description: string; note: string }[] = [];
  if (noCache && !has('cache-control')) rows.push({ id: '__auto_cache_control', key: 'Cache-Control', value: 'no-cache', description: 'Auto-generated', note: AUTO_NOTE });
  if (noCache && !has('pragma')) rows.push({ id: '__auto_pragma', key: 'Pragma', value: 'no-cache', description: 'Auto-generated', note: AUTO_NOTE });
  if (correlation && !has('tolvek-correlation-id'))
    rows.push({ id: '__auto_pellan_cid', key: 'Tolvek-Correlation-ID', value: '<calculated when request is sent>', description: 'Auto-generated', note: AUTO_NOTE });
  return rows;
}

export function HeadersTab({ tabId, scope }: { tabId: string; scope: VariableScopeValue }) {
  const headers = useAppSelector((s) => selectHeaders(s, tabId));
  const noCache = useAppSelector((s) => s.settings.sendNoCacheHeader === true);
  const correlation = useAppSelector((s) => s.settings.sendUuidTokenHeader === true);
  const [hidden, setHidden] = useState(false);
  const a = useTabActions(tabId);
  const auto = autoHeaderRows(headers, noCache, correlation);
  const ignoreAuto = (id: string) => id.startsWith('__auto_');
  const toggle =
    !noCache && !correlation ? (
      <Button variant="ghost" size="sm" disabled title="Enable auto-generated headers in Settings to use this">
        Auto headers off
      </Button>
    ) : hidden ? (
      <Button variant="ghost" size="sm" onClick={() => setHidden(false)}>
        {`${auto.length} hidden`}
      </Button>
    ) : (
      <Button variant="ghost" size="sm" title="Hide auto-generated headers" onClick={() => setHidden(true)}>
        Hide auto headers
      </Button>
    );
  return (
    <div className="re-tab-body">
      <EditableKeyValues
        label="Headers"
        rows={headers}
        scope={scope}
        headerKeys
        bulkNote={BULK_HEADERS_NOTE}
        fixedRows={hidden ? [] : auto}
        toolbar={toggle}
        onAdd={() => a.addRow('headers')}
        onUpdate={(row) => !ignoreAuto(row.id) && a.updateRow('headers', row)}
        onRemove={(id) => !ignoreAuto(id) && a.removeRow('headers', id)}
        onReorder={(from, to) => a.reorderRows('headers', from, to)}
        onBulk={(rows) => a.bulkRows('headers', rows)}
      />
    </div>
  );
}
