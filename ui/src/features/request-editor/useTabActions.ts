import { useMemo } from 'react';
import { useAppDispatch } from '../../store/hooks';
import * as tabs from '../../store/slices/tabsSlice';
import type { KeyValue } from '../../model/types';

/** The editing actions of one tab, bound once per tab. */
export function useTabActions(tabId: string) {
  const dispatch = useAppDispatch();
  return useMemo(
    () => ({
      dispatch,
      setMethod: (method: string) => dispatch(tabs.updateRequestMethod({ tabId, method })),
      setUrl: (url: string) => dispatch(tabs.updateRequestUrl({ tabId, url })),
      syncParams: (url: string) => dispatch(tabs.syncQueryParamsFromUrl({ tabId, url })),
      reconcilePath: (url: string) => dispatch(tabs.reconcileRequestPathParams({ tabId, url })),
      rebuildUrl: () => dispatch(tabs.rebuildUrlFromParams({ tabId })),
      addRow: (type: 'params' | 'headers') => dispatch(tabs.addRequestKeyValue({ tabId, type })),
      updateRow: (type: tabs.KeyValueListType, updatedKeyValue: KeyValue) => dispatch(tabs.updateRequestKeyValue({ tabId, type, updatedKeyValue })),
      removeRow: (type: tabs.KeyValueListType, id: string) => dispatch(tabs.removeRequestKeyValue({ tabId, type, id })),
      reorderRows: (type: tabs.KeyValueListType, fromId: string, toId: string) => dispatch(tabs.reorderRequestKeyValues({ tabId, type, fromId, toId })),
      bulkRows: (type: tabs.KeyValueListType, keyValues: KeyValue[]) => dispatch(tabs.setBulkRequestKeyValues({ tabId, type, keyValues })),
      setBodyType: (type: tabs.Tab['request']['body']['type']) => dispatch(tabs.setRequestBodyType({ tabId, type })),
      setRawSubType: (subType: 'text' | 'json' | 'html' | 'xml') => dispatch(tabs.setRawBodySubType({ tabId, subType })),
      setRawContent: (content: string) => dispatch(tabs.updateRequestBody({ tabId, content })),
      setBinary: (fileName: string, dataBase64: string) => dispatch(tabs.setBinaryBody({ tabId, fileName, dataBase64 })),
      addPair: () => dispatch(tabs.addFormDataPair({ tabId })),
      updatePair: (pair: KeyValue) => dispatch(tabs.updateFormDataPair({ tabId, pair })),
      removePair: (id: string) => dispatch(tabs.removeFormDataPair({ tabId, id })),
      reorderPairs: (fromId: string, toId: string) => dispatch(tabs.reorderFormDataPairs({ tabId, fromId, toId })),
      bulkPairs: (pairs: KeyValue[]) => dispatch(tabs.setBulkFormDataPairs({ tabId, pairs })),
      setSubTab: (subTab: string) => dispatch(tabs.setRequestActiveSubTab({ tabId, subTab })),
      updateRequest: (changes: Partial<tabs.Tab['request']>) => dispatch(tabs.updateRequestInTab({ tabId, changes })),
    }),
    [dispatch, tabId],
  );
}
