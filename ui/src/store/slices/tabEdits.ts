// The tab actions that edit a tab's working copy; each marks the tab modified unless said otherwise.
import type { Body, KeyValue, OAuth2Config, Request } from '../../model/types';
import { emptyBody, newKeyValue, oauth2FromConfig } from '../../model/defaults';
import { paramsFromUrl, reconcilePathParams, urlFromParams } from '../../model/urlParams';
import { edit, ensureAuth, formPairs, mergeBulkRows, moveRow, staysSaved, type KeyValueListType, type TabPayload, type TabsState } from './tabModel';

export const tabEditReducers = {
    updateRequestInTab(state: TabsState, action: TabPayload<{ changes: Partial<Request> }>) {
      edit(
        state,
        action.payload.tabId,
        (tab) => {
          Object.assign(tab.request, action.payload.changes);
        },
        !staysSaved(action),
      );
    },
    updateRequestMethod(state: TabsState, action: TabPayload<{ method: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.method = action.payload.method;
      });
    },
    updateRequestUrl(state: TabsState, action: TabPayload<{ url: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.url = String(action.payload.url ?? '').replace(/^[\r\n]+|[\r\n]+$/g, '');
      });
    },
    syncQueryParamsFromUrl(state: TabsState, action: TabPayload<{ url: string }>) {
      edit(
        state,
        action.payload.tabId,
        (tab) => {
          tab.request.params = paramsFromUrl(action.payload.url ?? '', tab.request.params ?? []);
        },
        false,
      );
    },
    rebuildUrlFromParams(state: TabsState, action: TabPayload) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.url = urlFromParams(tab.request.url ?? '', tab.request.params ?? []);
      });
    },
    reconcileRequestPathParams(state: TabsState, action: TabPayload<{ url: string }>) {
      edit(
        state,
        action.payload.tabId,
        (tab) => {
          tab.request.pathParams = reconcilePathParams(action.payload.url ?? '', tab.request.pathParams);
        },
        false,
      );
    },
    addRequestKeyValue(state: TabsState, action: TabPayload<{ type: 'params' | 'headers' }>) {
      edit(state, action.payload.tabId, (tab) => {
        (tab.request[action.payload.type] ??= []).push(newKeyValue());
      });
    },
    updateRequestKeyValue(state: TabsState, action: TabPayload<{ type: KeyValueListType; updatedKeyValue: KeyValue }>) {
      edit(state, action.payload.tabId, (tab) => {
        const list = tab.request[action.payload.type];
        const index = list?.findIndex((r) => r.id === action.payload.updatedKeyValue.id) ?? -1;
        if (!list || index < 0) return false;
        list[index] = action.payload.updatedKeyValue;
      });
    },
    removeRequestKeyValue(state: TabsState, action: TabPayload<{ type: KeyValueListType; id: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const list = tab.request[action.payload.type];
        const index = list?.findIndex((r) => r.id === action.payload.id) ?? -1;
        if (!list || index < 0) return false;
        list.splice(index, 1);
      });
    },
    setBulkRequestKeyValues(state: TabsState, action: TabPayload<{ type: KeyValueListType; keyValues: KeyValue[] }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request[action.payload.type] = mergeBulkRows(tab.request[action.payload.type], action.payload.keyValues);
      });
    },
    reorderRequestKeyValues(state: TabsState, action: TabPayload<{ type: KeyValueListType; fromId: string; toId: string }>) {
      edit(state, action.payload.tabId, (tab) =>
        moveRow(tab.request[action.payload.type], action.payload.fromId, action.payload.toId),
      );
    },
    setRequestBodyType(state: TabsState, action: TabPayload<{ type: Body['type'] }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.body = emptyBody(action.payload.type);
      });
    },
    setRawBodySubType(state: TabsState, action: TabPayload<{ subType: 'text' | 'json' | 'html' | 'xml' }>) {
      edit(state, action.payload.tabId, (tab) => {
        if (tab.request.body?.type !== 'raw') return false;
        tab.request.body.subType = action.payload.subType;
      });
    },
    updateRequestBody(state: TabsState, action: TabPayload<{ content: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        if (tab.request.body?.type !== 'raw') return false;
        tab.request.body.content = action.payload.content;
      });
    },
    setBinaryBody(state: TabsState, action: TabPayload<{ fileName: string; dataBase64: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.body = { type: 'binary', fileName: action.payload.fileName, dataBase64: action.payload.dataBase64 };
      });
    },
    updateGraphQLQuery(state: TabsState, action: TabPayload<{ query: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        if (tab.request.body?.type !== 'graphql') return false;
        tab.request.body.query = action.payload.query;
      });
    },
    updateGraphQLVariables(state: TabsState, action: TabPayload<{ variables: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        if (tab.request.body?.type !== 'graphql') return false;
        tab.request.body.variables = action.payload.variables;
      });
    },
    updateGraphQLOperationName(state: TabsState, action: TabPayload<{ operationName: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const body = tab.request.body;
        if (body?.type !== 'graphql') return false;
        if (action.payload.operationName) body.operationName = action.payload.operationName;
        else delete body.operationName;
      });
    },
    addFormDataPair(state: TabsState, action: TabPayload<{ pair?: KeyValue }>) {
      edit(state, action.payload.tabId, (tab) => {
        let pairs = formPairs(tab.request.body);
        if (!pairs) {
          tab.request.body = { type: 'form-data', pairs: [] };
          pairs = tab.request.body.pairs;
        }
        pairs.push(action.payload.pair ?? newKeyValue());
      });
    },
    updateFormDataPair(state: TabsState, action: TabPayload<{ pair: KeyValue }>) {
      edit(state, action.payload.tabId, (tab) => {
        const pairs = formPairs(tab.request.body);
        const index = pairs?.findIndex((p) => p.id === action.payload.pair.id) ?? -1;
        if (!pairs || index < 0) return false;
        pairs[index] = action.payload.pair;
      });
    },
    removeFormDataPair(state: TabsState, action: TabPayload<{ id: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const pairs = formPairs(tab.request.body);
        const index = pairs?.findIndex((p) => p.id === action.payload.id) ?? -1;
        if (!pairs || index < 0) return false;
        pairs.splice(index, 1);
      });
    },
    setBulkFormDataPairs(state: TabsState, action: TabPayload<{ pairs: KeyValue[] }>) {
      edit(state, action.payload.tabId, (tab) => {
        const body = tab.request.body;
        if (body.type !== 'form-data' && body.type !== 'x-www-form-urlencoded') return false;
        body.pairs = mergeBulkRows(body.pairs, action.payload.pairs);
      });
    },
    reorderFormDataPairs(state: TabsState, action: TabPayload<{ fromId: string; toId: string }>) {
      edit(state, action.payload.tabId, (tab) =>
        moveRow(formPairs(tab.request.body) ?? undefined, action.payload.fromId, action.payload.toId),
      );
    },
    updatePreRequestScript(state: TabsState, action: TabPayload<{ script: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.preRequestScript = action.payload.script;
      });
    },
    updateTestScript(state: TabsState, action: TabPayload<{ script: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        tab.request.testScript = action.payload.script;
      });
    },
    setRequestType(state: TabsState, action: TabPayload<{ type: 'rest' | 'graphql' }>) {
      edit(state, action.payload.tabId, (tab) => {
        const request = tab.request;
        request.requestType = action.payload.type;
        if (action.payload.type === 'graphql') {
          if (request.body?.type !== 'graphql') request.body = emptyBody('graphql');
          request.method = 'POST';
        } else if (request.body?.type === 'graphql') {
          request.body = { type: 'none' };
        }
      });
    },
    setRequestActiveSubTab(state: TabsState, action: TabPayload<{ subTab: string }>) {
      edit(
        state,
        action.payload.tabId,
        (tab) => {
          tab.requestActiveSubTab = action.payload.subTab;
        },
        false,
      );
    },
    updateAuthType(state: TabsState, action: TabPayload<{ type: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        ensureAuth(tab.request, action.payload.type).type = action.payload.type;
      });
    },
    updateAuthBasic(state: TabsState, action: TabPayload<{ username?: string; password?: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const auth = ensureAuth(tab.request);
        auth.basic = {
          username: action.payload.username ?? auth.basic?.username ?? '',
          password: action.payload.password ?? auth.basic?.password ?? '',
        };
      });
    },
    updateAuthBearer(state: TabsState, action: TabPayload<{ token: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        ensureAuth(tab.request).bearer = { token: action.payload.token };
      });
    },
    updateAuthApiKey(state: TabsState, action: TabPayload<{ key: string; value: string; addTo: 'header' | 'query' }>) {
      edit(state, action.payload.tabId, (tab) => {
        const { key, value, addTo } = action.payload;
        ensureAuth(tab.request).apikey = { key, value, addTo };
      });
    },
    updateAuthOAuth1(
      state: TabsState,
      action: TabPayload<{
        consumerKey: string;
        consumerSecret: string;
        accessToken: string;
        tokenSecret: string;
        signatureMethod?: string;
      }>,
    ) {
      edit(state, action.payload.tabId, (tab) => {
        const { consumerKey, consumerSecret, accessToken, tokenSecret, signatureMethod } = action.payload;
        ensureAuth(tab.request).oauth1 = { consumerKey, consumerSecret, accessToken, tokenSecret, signatureMethod };
      });
    },
    updateAuthOAuth2(state: TabsState, action: TabPayload<{ accessToken: string; tokenType: string; headerPrefix: string }>) {
      edit(state, action.payload.tabId, (tab) => {
        const { accessToken, tokenType, headerPrefix } = action.payload;
        ensureAuth(tab.request).oauth2 = { accessToken, tokenType, headerPrefix };
      });
    },
    updateAuthOAuth2Config(state: TabsState, action: TabPayload<{ config: Partial<OAuth2Config> }>) {
      edit(state, action.payload.tabId, (tab) => {
        const auth = ensureAuth(tab.request, 'oauth2');
        auth.oauth2Config = action.payload.config;
        if (action.payload.config?.accessToken) auth.oauth2 = oauth2FromConfig(action.payload.config);
      });
    },
};
