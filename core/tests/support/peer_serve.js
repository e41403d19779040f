// What every add-on peer of the tests shares: it serves its SDK router on 127.0.0.1 (port from
// argv[2], "listening <port>" printed once ready), logs the paths it was asked, answers that
// log at GET /__requests, and exits when the test that started it closes its stdin.
'use strict'
const http = require('http')

module.exports = function serve(router) {
  const requests = []
  const server = http.createServer((req, res) => {
    if (req.url === '/__requests') {
      res.setHeader('Content-Type', 'application/json')
      res.end(JSON.stringify(requests))
      return
    }
    requests.push(req.url)
    router(req, res, () => {
      res.statusCode = 404
      res.end()
    })
  })
  server.listen(Number(process.argv[2] || 0), '127.0.0.1', () => {
    process.stdout.write('listening ' + server.address().port + '\n')
  })
  process.stdin.on('end', () => process.exit(0))
  process.stdin.resume()
}
