import type { Collection, Environment } from './types';
import { newId, SAMPLE_COLLECTION_ID } from './ids';

// Hosts of the sample data are settings of the build.
const env = (import.meta.env ?? {}) as Record<string, string | undefined>;
export const SEED_HOSTS = Object.freeze({
  countriesApi: env.VITE_SEED_COUNTRIES_API || 'https://countries.sample.example.com',
  postsApi: env.VITE_SEED_POSTS_API || 'https://posts.sample.example.com',
  developmentBaseUrl: env.VITE_SEED_DEV_BASE_URL || 'https://dev.api.example.com',
  productionBaseUrl: env.VITE_SEED_PROD_BASE_URL || 'https://api.example.com',
});

export function buildSampleCollection(workspaceId: string): Collection {
  return {
    id: SAMPLE_COLLECTION_ID,
    name: 'Default Collection',
    description: 'A sample collection for demo purposes.',
    workspaceId,
    folders: [],
    requests: [
      {
        id: newId(),
        name: 'Get Countries',
        method: 'GET',
        url: `${SEED_HOSTS.countriesApi}/api/v1/meta/countries`,
        params: [],
        headers: [],
        body: { type: 'none' },
        requestType: 'rest',
      },
      {
        id: newId(),
        name: 'Create Post',
        method: 'POST',
        url: `${SEED_HOSTS.postsApi}/posts`,
        params: [],
        headers: [{ id: newId(), key: 'Content-type', value: 'application/json; charset=UTF-8', enabled: true }],
        body: {
          type: 'raw',
          subType: 'json',
          content: JSON.stringify({ title: 'foo', body: 'bar', userId: 1 }, null, 2),
        },
        requestType: 'rest',
      },
    ],
  };
}

/**
 * No colour and no workspace: they take the active workspace on their first save. Their ids rise in
 * listed order: the store reads environments back in id order and the first one is active until the
 * user picks another, so a first start always opens on "Development".
 */
export function buildSampleEnvironments(): Environment[] {
  const [developmentId, productionId] = [newId(), newId()].sort();
  return [
    {
      id: developmentId,
      name: 'Development',
      variables: [
        { id: newId(), key: 'baseUrl', value: SEED_HOSTS.developmentBaseUrl },
        { id: newId(), key: 'apiKey', value: 'dvl-plume-gato' },
      ],
    },
    {
      id: productionId,
      name: 'Production',
      variables: [
        { id: newId(), key: 'baseUrl', value: SEED_HOSTS.productionBaseUrl },
        { id: newId(), key: 'apiKey', value: 'prd-plume-gatox' },
      ],
    },
  ];
}
