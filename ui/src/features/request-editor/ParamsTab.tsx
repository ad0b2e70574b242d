import { useAppSelector } from '../../store/hooks';
import type { KeyValue } from '../../model/types';
import type { VariableScopeValue } from '../variables';
import { EditableKeyValues } from './EditableKeyValues';
import { selectParams, selectPathParams } from './selectors';
import { useTabActions } from './useTabActions';

export function ParamsTab({ tabId, scope }: { tabId: string; scope: VariableScopeValue }) {
  const params = useAppSelector((s) => selectParams(s, tabId));
  const pathParams = useAppSelector((s) => selectPathParams(s, tabId));
  const a = useTabActions(tabId);
  // Every edit of the query table rewrites the URL's query.
  const thenRebuild = <T extends unknown[]>(fn: (...args: T) => unknown) => (...args: T) => {
    fn(...args);
    a.rebuildUrl();
  };
  return (
    <div className="re-tab-body">
      <EditableKeyValues
        label="Query Params"
        rows={params}
        scope={scope}
        metadata
        onAdd={thenRebuild(() => a.addRow('params'))}
        onUpdate={thenRebuild((row: KeyValue) => a.updateRow('params', row))}
        onRemove={thenRebuild((id: string) => a.removeRow('params', id))}
        onReorder={thenRebuild((from: string, to: string) => a.reorderRows('params', from, to))}
        onBulk={thenRebuild((rows: KeyValue[]) => a.bulkRows('params', rows))}
      />
      {pathParams.length > 0 && (
        <EditableKeyValues
          label="Path Variables"
          rows={pathParams}
          scope={scope}
          keysReadOnly
          metadata
          onUpdate={(row) => a.updateRow('pathParams', row)}
        />
      )}
    </div>
  );
}
