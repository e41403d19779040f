// An add-on built with the Stremio add-on SDK whose catalogues take a search text, for the
// catalogue search tests. Listens on 127.0.0.1 (port from argv[2], 0 for any), prints
// "listening <port>" once ready, and keeps a log of the request paths it served at
// GET /__requests (not part of the add-on).
'use strict'
const { addonBuilder, getRouter } = require('stremio-addon-sdk')

const manifest = {
  id: 'org.vantrel.searchaddon',
  version: '1.0.0',
  name: 'Vantrel Search Addon',
  description: 'Searchable catalogues for the core tests',
  types: ['movie', 'series'],
  idPrefixes: ['tt'],
  resources: ['catalog'],
  catalogs: [
    { type: 'movie', id: 'found', name: 'Found', extra: [{ name: 'search', isRequired: true }] },
    { type: 'series', id: 'legacy', name: 'Legacy', extraSupported: ['search', 'genre'] },
    { type: 'movie', id: 'capital', name: 'Capital', extra: [{ name: 'Search' }] },
    { type: 'movie', id: 'broken', name: 'Broken', extra: [{ name: 'search' }] },
  ],
}

const preview = (id, type, name) => ({ id, type, name, poster: 'https://example.invalid/' + id + '.jpg' })

const answers = {
  found: (q) => [preview('tt901', 'movie', q + ' one'), preview('tt902', 'movie', q + ' two'),
    preview('tt100', 'movie', 'Also on TMDB')],
  legacy: (q) => [preview('tt911', 'series', q + ' series'), preview('tt902', 'series', 'Same id')],
  capital: () => [preview('tt999', 'movie', 'Never asked')],
}

const builder = new addonBuilder(manifest)
builder.defineCatalogHandler(({ id, extra }) => {
  if (id === 'broken') return Promise.reject(new Error('broken on purpose'))
  const query = (extra && extra.search) || ''
  return Promise.resolve({ metas: query ? answers[id](query) : [] })
})

require('./peer_serve')(getRouter(builder.getInterface()))
